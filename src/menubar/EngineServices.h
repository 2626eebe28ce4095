/*
 * Declares the AppServices that stand on a live engine, so that views can work against the
 * interface and need not know the engine. The object holds little of its own: a share of the
 * engine, the lid sensor, and the phone remote's functions once they are given. Methods that
 * return a reference lead into the engine's state, while the others return values of their own.
 * Calls whose failure is told in words return an optional text, which is empty on success.
 */
#pragma once

#include "menubar/AppServices.h"
#include "platform/LidSensor.h"

#include <memory>

namespace quorvello {

// A forward declaration is enough here, because a shared_ptr member may point to an incomplete
// type; users of this header do not pull in the engine's.
class Engine;

// The app's services: the active engine, which it keeps, and the platform. The lid-angle sensor is opened with it.
class EngineServices final : public AppServices {
public:
    // The phone remote as the app layer, which owns it, lets these services see it: its pairing records, and the
    // subscription to their changes.
    struct PhoneRemoteSource {
        // Must be filled: phoneRemote() calls it without a test once a source is set, and calling
        // an empty std::function throws.
        std::function<std::optional<PhonePairing>()> pairing;
        // Must be filled too. The subscription it returns is tied to the engine's, so both end
        // together.
        std::function<Subscription(std::function<void()>)> subscribe;
    };

    // Takes a share of an engine that must not be null. Being explicit, it keeps a pointer from
    // turning into services unnoticed.
    explicit EngineServices(std::shared_ptr<Engine> engine);

    // From now on phoneRemote() reads the phone remote's records, and subscribers hear of their changes too.
    void setPhoneRemote(PhoneRemoteSource source);

    // Call setPhoneRemote first if the callback is to hear of the phone remote as well. The
    // callback may then be called from either source, and it is not told which.
    Subscription subscribe(std::function<void()> onChange) override;
    const Config& config() const override;
    // Takes the config by value, so a caller that is done with its copy can move it in.
    void apply(Config config, bool save) override;
    std::optional<std::string> unsavedSettings() const override;
    bool holding() const override;
    bool setupReady() const override;
    std::optional<std::string> setupError() const override;
    void runSetup() override;
    std::string statusLine() const override;
    std::string menuBarTitle() const override;
    void setPanelOpen(bool open) override;
    void stayAwake(std::optional<int> minutes) override;
    std::optional<Time> onUntil() const override;
    void sleepNow() override;
    void evaluate() override;
    LidOutcome lidOutcome() const override;
    std::string modeLine() const override;
    std::optional<double> alwaysLeft() const override;
    bool hasLid() const override;
    std::optional<double> systemWatts() const override;
    double closedEstimate() const override;
    std::optional<double> closedHoursLeft() const override;
    std::optional<double> openWatts() const override;
    std::optional<WeekSummary> weekSummary() const override;
    bool wakeReady() const override;
    bool sleepOffOutside() const override;
    // Not const, since it acts on the system's sleep switch.
    bool forceSleepOn() override;
    std::vector<std::string> unrestored() const override;
    void restoreApps() override;
    bool blockedByFloor() const override;
    bool floorOverride() const override;
    void overrideFloor(bool on) override;
    // Assigns the flag and does nothing else; overrideFloor goes through the engine's own method.
    void setFloorOverride(bool on) override;
    std::optional<std::string> warning() const override;
    void setWarning(std::optional<std::string> warning) override;
    bool onHotspot() const override;
    std::optional<Receipt> recentReceipt() const override;
    std::string receiptLine(const Receipt& receipt) const override;
    std::optional<std::int64_t> gracePeriod() const override;
    std::map<std::string, double> powerEffects() const override;
    std::optional<double> learnedOpenDraw() const override;
    std::optional<double> learnedClosedDraw() const override;
    bool powerMeasured() const override;
    void setWake(std::optional<Time> at, std::optional<int> forMinutes) override;
    void setCheckIn(int minutes) override;
    bool launchAtLogin() const override;
    bool cliInstalled() const override;
    std::optional<PhonePairing> phoneRemote() const override;
    Json panelJSON() const override;
    void setOnCheckIn(std::function<void()> checkIn) override;
    void setRemoteStatus(std::optional<std::string> status) override;
    bool openURL(const std::string& url) override;
    bool reveal(const std::string& path) override;
    std::optional<std::string> appVersion() const override;
    void setLaunchAtLogin(bool on) override;
    // Exceptions derived from std::exception do not leave this call or uninstallHelper; their text
    // is returned instead.
    std::optional<std::string> installCli(const std::string& prompt) override;
    std::optional<std::string> uninstallHelper() override;
    std::string settingsFile() const override;
    // Like config(), holds() and sessions(), this gives a reference that is only good while the
    // engine lives and its value is unchanged.
    const std::vector<SavingsStats::Session>& lidClosedSessions() const override;
    void setOnAnnounce(Announce announce) override;
    void setOnFinished(Finished finished) override;
    void setOnNeedsYou(NeedsYou needsYou) override;
    void setOnNote(Noted noted) override;
    // Not const: it empties the engine's list, so each note reaches one caller only.
    std::vector<NotificationContent> takePendingNotes() override;
    bool lidClosed() const override;
    std::optional<BatteryReading> battery() const override;
    const std::vector<Hold>& holds() const override;
    void releaseHold(const std::string& id) override;
    const std::vector<AgentSession>& sessions() const override;
    std::optional<double> sleepsIn(const AgentSession& session) const override;
    void toggleTrackOnly(const std::string& kind) override;
    std::vector<WatchedApp> addableApps() const override;
    void addWatched(const WatchedApp& app) override;
    std::vector<AppUsage> userApps() const override;
    bool isProtected(const AppUsage& app) const override;
    // The identifier may be missing; the name is passed along with it, so the engine has both to
    // decide by.
    AppRule rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view name) const override;
    void setRule(AppRule rule, const std::string& bundleID) override;
    ClosedPlan closedPlan() const override;
    std::optional<SavingsTest> lastTest() const override;
    bool measuring() const override;
    void measureSavings() override;
    std::optional<std::string> applicationFor(std::string_view bundleIdentifier) const override;
    std::optional<std::string> iconFile(const std::string& path) const override;
    std::optional<Json> userDefault(std::string_view key) const override;
    bool setUserDefault(std::string_view key, Json value) override;
    std::vector<std::optional<DisplayNotch>> displayNotches() const override;
    // The caller owns the registration and has to keep it for as long as it wants to hear of
    // changes.
    std::unique_ptr<Registration> watchDisplays(Loop& loop, std::function<void()> onChange) override;
    bool hasLidSensor() const override;
    std::optional<double> lidAngle() override;
    AutoApprove::Status approveStatus() const override;
    std::string turnApproveOn(AutoApprove::Ends ends) override;
    std::string turnApproveOff() override;
    // Returns the work, not its result, so the caller chooses when and where the check runs. The
    // same holds for agentConnect.
    std::function<AgentConnect::Links()> agentCheck() override;
    std::function<std::string()> agentConnect(AgentConnect::Agent agent) override;

private:
    // Shared, so the engine lives at least as long as this object, even if the other owners let go
    // of it.
    std::shared_ptr<Engine> engine_;
    // Held by value, so it is made and destroyed together with the services.
    LidSensor lidSensor_;
    // Empty until setPhoneRemote is called, so subscribe and phoneRemote both test it before use.
    std::optional<PhoneRemoteSource> phoneRemote_;
};

} // namespace quorvello
