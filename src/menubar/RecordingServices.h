#pragma once

#include "host/Fakes.h"
#include "menubar/AppServices.h"

#include <algorithm>
#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace quorvello {

// The services of views under test and in previews: they give the values in their public fields and record what
// is asked of them. After changing a field, call changed() so that subscribers read again, as they would after a
// change in the engine. apply(), stayAwake() and sleepNow() also change the settings as the engine would (Always
// left for When Busy), as do toggleTrackOnly(), addWatched(), setRule(), setWake() and setCheckIn(), each saving them
// as `saveFailure` lets it; releaseHold() takes the hold off the list, overrideFloor(), setFloorOverride() and
// setWarning() change their values, and setUserDefault() the user defaults. An app's rule is its own when the
// settings give it one, else the preset's: pause for Max Battery, slow for Balanced, leave for Full Speed.
class RecordingServices final : public AppServices {
public:
    explicit RecordingServices(Loop& loop) : changes_(loop) {}

    Config settings;
    bool isHolding = false;
    bool isSetupReady = false;
    std::optional<std::string> setupFailure;
    std::string status = "Sleeps normally";
    std::string title;
    std::map<std::string, Json, std::less<>> userDefaults;
    bool lidSensorPresent = true;
    // What each read of the lid-angle sensor gives.
    std::optional<double> angle;
    // The agents as a check finds them, taken when the check is handed out; what a connect answers, per agent.
    AgentConnect::Links agentLinks;
    std::map<AgentConnect::Agent, std::string> connectAnswers;
    AutoApprove::Status approve;
    // What turning on and off answer; `approve` stays as the test sets it.
    std::string approveOnAnswer = "On. New Claude Code and Codex sessions won't ask.";
    std::string approveOffAnswer = "Off. Your previous Claude Code and Codex settings are back.";
    // On: each check and connect handed out waits on its thread until finishWork() lets it end.
    bool holdWork = false;
    // What runSetup() does besides being counted, such as changing the setup's outcome.
    std::function<void()> onRunSetup;
    bool isLidClosed = false;
    std::optional<BatteryReading> batteryReading;
    std::vector<Hold> holdList;
    // The end of a timed Always.
    std::optional<Time> alwaysUntil;
    // Notes waiting for someone to take them; taking them empties the list.
    std::vector<NotificationContent> pendingNotes;
    // The figures and notices of the Now tab.
    LidOutcome outcome{false, "Sleeps normally", "Quorvello is off"};
    std::string mode = "Sleeps like any Mac.";
    std::optional<double> leftOfAlways;
    bool lid = true;
    std::optional<double> watts;
    double closedWatts = 1;
    std::optional<double> hours;
    std::optional<double> openDraw;
    std::optional<WeekSummary> week;
    bool isWakeReady = true;
    bool offOutside = false;
    // What forceSleepOn() answers.
    bool sleepComesOn = true;
    std::vector<std::string> notPutBack;
    bool floorBlocks = false;
    bool floorOverridden = false;
    std::optional<std::string> warningText;
    bool hotspot = false;
    std::optional<Receipt> receipt;
    std::string receiptText = "Ran 40 min";
    std::optional<PhonePairing> remote;
    bool opensAtLogin = false;
    std::optional<std::int64_t> grace;
    std::map<std::string, double> effects;
    std::optional<double> learnedOpen;
    std::optional<double> learnedClosed;
    bool measured = false;
    // While set, every change of the settings is in force but not saved: `unsaved` becomes it, as the engine's
    // warning would; a change saved meanwhile clears `unsaved`.
    std::optional<std::string> saveFailure;
    std::optional<std::string> unsaved;
    // The wakes and check-ins asked for; setWake() also sets `settings.wakeAt` (and `wakeForMinutes` when given)
    // and setCheckIn() `settings.checkInMinutes`, as the engine would.
    std::vector<std::pair<std::optional<Time>, std::optional<int>>> wakes;
    std::vector<int> checkIns;
    bool cliLinked = false;
    // What panelJSON() gives.
    Json panel = {{"ok", true}};
    // What the phone remote set: its check-in action and every status it showed, in order.
    std::function<void()> onCheckIn;
    std::vector<std::optional<std::string>> remoteStatuses;
    // What openURL() and reveal() answer.
    bool workspaceAnswers = true;
    std::vector<std::optional<DisplayNotch>> notches;
    // The display watches; send() tells them the displays changed.
    FakeNotifications<> displayChanges;
    std::optional<std::string> version;
    // What setLaunchAtLogin() leaves in `opensAtLogin`: by default what was asked.
    std::function<bool(bool asked)> loginTakes = [](bool asked) { return asked; };
    // What installCli() and uninstallHelper() answer, besides being recorded; when they work, the link is
    // installed (`cliLinked`), and the setup is no longer ready (`isSetupReady`).
    std::optional<std::string> installFailure;
    std::optional<std::string> uninstallFailure;
    // What runs inside installCli() and uninstallHelper() before they answer, such as a look at the popover's pin.
    std::function<void()> duringAdmin;
    std::string settingsPath = "/Users/ann/Library/Application Support/Quorvello/config.json";
    std::vector<SavingsStats::Session> savedSessions;
    std::vector<AgentSession> sessionList;
    // What sleepsIn() gives, by session id.
    std::map<std::string, double> sleepsInBySession;
    std::vector<WatchedApp> addable;
    std::vector<AppUsage> ownApps;
    // The ids of the apps that are protected.
    std::set<std::string> protectedApps;
    ClosedPlan plan;
    std::optional<SavingsTest> test;
    bool isMeasuring = false;
    // The installed applications by bundle identifier, and the icon files of bundles by path.
    std::map<std::string, std::string, std::less<>> applications;
    std::map<std::string, std::string> iconFiles;

    // What was asked, in order.
    std::vector<std::pair<Config, bool>> applied;
    std::vector<std::optional<int>> stayAwakeCalls;
    std::vector<bool> panelOpenCalls;
    int lidReads = 0;
    Announce onAnnounce;
    Finished onFinished;
    NeedsYou onNeedsYou;
    Noted onNote;
    int setupRuns = 0;
    int agentChecks = 0;
    std::vector<AgentConnect::Agent> agentConnects;
    std::vector<AutoApprove::Ends> approveTurnOns;
    int approveTurnOffs = 0;
    int sleepNows = 0;
    int evaluations = 0;
    int sleepForcedOn = 0;
    int restores = 0;
    std::vector<bool> floorOverrides;
    std::vector<std::string> openedURLs;
    std::vector<std::string> revealed;
    std::vector<bool> loginRequests;
    std::vector<std::string> cliPrompts;
    int uninstalls = 0;
    std::vector<std::string> releasedHolds;
    std::vector<std::string> trackOnlyToggles;
    std::vector<WatchedApp> watchedAdds;
    std::vector<std::pair<AppRule, std::string>> rulesSet;
    int measurements = 0;

    // Lets the n-th piece of held work (checks and connects together, counted from 0 in the order handed out)
    // end.
    void finishWork(std::size_t n) { held_.at(n).set_value(); }

    void changed() { changes_.changed(); }

    Subscription subscribe(std::function<void()> onChange) override { return changes_.subscribe(std::move(onChange)); }
    const Config& config() const override { return settings; }
    void apply(Config config, bool save) override
    {
        applied.emplace_back(config, save);
        settings = std::move(config);
        if (save)
            saved();
        changed();
    }
    std::optional<std::string> unsavedSettings() const override { return unsaved; }
    bool holding() const override { return isHolding; }
    bool setupReady() const override { return isSetupReady; }
    std::optional<std::string> setupError() const override { return setupFailure; }
    void runSetup() override
    {
        ++setupRuns;
        if (onRunSetup)
            onRunSetup();
        changed();
    }
    std::string statusLine() const override { return status; }
    std::string menuBarTitle() const override { return title; }
    void setPanelOpen(bool open) override { panelOpenCalls.push_back(open); }
    void stayAwake(std::optional<int> minutes) override
    {
        stayAwakeCalls.push_back(minutes);
        settings.mode = Mode::on;
        saved();
        changed();
    }
    std::optional<Time> onUntil() const override { return alwaysUntil; }
    void sleepNow() override
    {
        ++sleepNows;
        if (settings.mode == Mode::on) {
            settings.mode = Mode::auto_;
            saved();
        }
        changed();
    }
    void evaluate() override { ++evaluations; }
    LidOutcome lidOutcome() const override { return outcome; }
    std::string modeLine() const override { return mode; }
    std::optional<double> alwaysLeft() const override { return leftOfAlways; }
    bool hasLid() const override { return lid; }
    std::optional<double> systemWatts() const override { return watts; }
    double closedEstimate() const override { return closedWatts; }
    std::optional<double> closedHoursLeft() const override { return hours; }
    std::optional<double> openWatts() const override { return openDraw; }
    std::optional<WeekSummary> weekSummary() const override { return week; }
    bool wakeReady() const override { return isWakeReady; }
    bool sleepOffOutside() const override { return offOutside; }
    bool forceSleepOn() override
    {
        ++sleepForcedOn;
        return sleepComesOn;
    }
    std::vector<std::string> unrestored() const override { return notPutBack; }
    void restoreApps() override { ++restores; }
    bool blockedByFloor() const override { return floorBlocks; }
    bool floorOverride() const override { return floorOverridden; }
    void overrideFloor(bool on) override
    {
        floorOverrides.push_back(on);
        floorOverridden = on;
        changed();
    }
    void setFloorOverride(bool on) override
    {
        floorOverridden = on;
        changed();
    }
    std::optional<std::string> warning() const override { return warningText; }
    void setWarning(std::optional<std::string> text) override
    {
        warningText = std::move(text);
        changed();
    }
    bool onHotspot() const override { return hotspot; }
    std::optional<Receipt> recentReceipt() const override { return receipt; }
    std::string receiptLine(const Receipt&) const override { return receiptText; }
    std::optional<std::int64_t> gracePeriod() const override { return grace; }
    std::map<std::string, double> powerEffects() const override { return effects; }
    std::optional<double> learnedOpenDraw() const override { return learnedOpen; }
    std::optional<double> learnedClosedDraw() const override { return learnedClosed; }
    bool powerMeasured() const override { return measured; }
    void setWake(std::optional<Time> at, std::optional<int> forMinutes) override
    {
        wakes.emplace_back(at, forMinutes);
        settings.wakeAt = at ? std::optional(unixSeconds(*at)) : std::nullopt;
        if (forMinutes)
            settings.wakeForMinutes = *forMinutes;
        saved();
        changed();
    }
    void setCheckIn(int minutes) override
    {
        checkIns.push_back(minutes);
        settings.checkInMinutes = minutes;
        saved();
        changed();
    }
    bool launchAtLogin() const override { return opensAtLogin; }
    bool cliInstalled() const override { return cliLinked; }
    std::optional<PhonePairing> phoneRemote() const override { return remote; }
    Json panelJSON() const override { return panel; }
    void setOnCheckIn(std::function<void()> checkIn) override { onCheckIn = std::move(checkIn); }
    void setRemoteStatus(std::optional<std::string> status) override { remoteStatuses.push_back(std::move(status)); }
    bool openURL(const std::string& url) override
    {
        openedURLs.push_back(url);
        return workspaceAnswers;
    }
    bool reveal(const std::string& path) override
    {
        revealed.push_back(path);
        return workspaceAnswers;
    }
    std::optional<std::string> appVersion() const override { return version; }
    void setLaunchAtLogin(bool on) override
    {
        loginRequests.push_back(on);
        opensAtLogin = loginTakes(on);
    }
    std::optional<std::string> installCli(const std::string& prompt) override
    {
        cliPrompts.push_back(prompt);
        if (duringAdmin)
            duringAdmin();
        cliLinked = cliLinked || !installFailure;
        return installFailure;
    }
    std::optional<std::string> uninstallHelper() override
    {
        ++uninstalls;
        if (duringAdmin)
            duringAdmin();
        if (!uninstallFailure) {
            isSetupReady = false;
            changed();
        }
        return uninstallFailure;
    }
    std::string settingsFile() const override { return settingsPath; }
    const std::vector<SavingsStats::Session>& lidClosedSessions() const override { return savedSessions; }
    void setOnAnnounce(Announce announce) override { onAnnounce = std::move(announce); }
    void setOnFinished(Finished finished) override { onFinished = std::move(finished); }
    void setOnNeedsYou(NeedsYou needsYou) override { onNeedsYou = std::move(needsYou); }
    void setOnNote(Noted noted) override { onNote = std::move(noted); }
    std::vector<NotificationContent> takePendingNotes() override { return std::exchange(pendingNotes, {}); }
    bool lidClosed() const override { return isLidClosed; }
    std::optional<BatteryReading> battery() const override { return batteryReading; }
    const std::vector<Hold>& holds() const override { return holdList; }
    void releaseHold(const std::string& id) override
    {
        releasedHolds.push_back(id);
        std::erase_if(holdList, [&](const Hold& hold) { return hold.id == id; });
        changed();
    }
    const std::vector<AgentSession>& sessions() const override { return sessionList; }
    std::optional<double> sleepsIn(const AgentSession& session) const override
    {
        const auto found = sleepsInBySession.find(session.id());
        return found == sleepsInBySession.end() ? std::nullopt : std::optional(found->second);
    }
    void toggleTrackOnly(const std::string& kind) override
    {
        trackOnlyToggles.push_back(kind);
        if (const auto found = std::ranges::find(settings.trackOnly, kind); found != settings.trackOnly.end())
            settings.trackOnly.erase(found);
        else
            settings.trackOnly.push_back(kind);
        saved();
        changed();
    }
    std::vector<WatchedApp> addableApps() const override { return addable; }
    void addWatched(const WatchedApp& app) override
    {
        watchedAdds.push_back(app);
        if (std::ranges::find(settings.watchedApps, app) == settings.watchedApps.end())
            settings.watchedApps.push_back(app);
        saved();
        changed();
    }
    std::vector<AppUsage> userApps() const override { return ownApps; }
    bool isProtected(const AppUsage& app) const override { return protectedApps.contains(app.id); }
    AppRule rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view) const override
    {
        if (bundleID)
            if (const auto own = settings.appRules.find(*bundleID); own != settings.appRules.end())
                return own->second;
        return preset == Preset::longest ? AppRule::pause : preset == Preset::balanced ? AppRule::slow : AppRule::leave;
    }
    void setRule(AppRule rule, const std::string& bundleID) override
    {
        rulesSet.emplace_back(rule, bundleID);
        settings.appRules.insert_or_assign(bundleID, rule);
        saved();
        changed();
    }
    ClosedPlan closedPlan() const override { return plan; }
    std::optional<SavingsTest> lastTest() const override { return test; }
    bool measuring() const override { return isMeasuring; }
    void measureSavings() override { ++measurements; }
    std::optional<std::string> applicationFor(std::string_view bundleIdentifier) const override
    {
        const auto found = applications.find(bundleIdentifier);
        return found == applications.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> iconFile(const std::string& path) const override
    {
        const auto found = iconFiles.find(path);
        return found == iconFiles.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<Json> userDefault(std::string_view key) const override
    {
        const auto it = userDefaults.find(key);
        return it == userDefaults.end() ? std::nullopt : std::optional(it->second);
    }
    bool setUserDefault(std::string_view key, Json value) override
    {
        userDefaults.insert_or_assign(std::string(key), std::move(value));
        return true;
    }
    std::vector<std::optional<DisplayNotch>> displayNotches() const override { return notches; }
    std::unique_ptr<Registration> watchDisplays(Loop&, std::function<void()> onChange) override
    {
        return displayChanges.add(std::move(onChange));
    }
    bool hasLidSensor() const override { return lidSensorPresent; }
    std::optional<double> lidAngle() override
    {
        ++lidReads;
        return lidSensorPresent ? angle : std::nullopt;
    }
    AutoApprove::Status approveStatus() const override { return approve; }
    std::string turnApproveOn(AutoApprove::Ends ends) override
    {
        approveTurnOns.push_back(ends);
        return approveOnAnswer;
    }
    std::string turnApproveOff() override
    {
        ++approveTurnOffs;
        return approveOffAnswer;
    }
    std::function<AgentConnect::Links()> agentCheck() override
    {
        ++agentChecks;
        return [gate = gate(), links = agentLinks] {
            gate.wait();
            return links;
        };
    }
    std::function<std::string()> agentConnect(AgentConnect::Agent agent) override
    {
        agentConnects.push_back(agent);
        const auto answer = connectAnswers.find(agent);
        return [gate = gate(), sentence = answer == connectAnswers.end() ? "" : answer->second] {
            gate.wait();
            return sentence;
        };
    }

private:
    // A change of the settings was stored as far as the knob lets it.
    void saved() { unsaved = saveFailure; }

    // What a piece of work waits for: finishWork() while work is held, else nothing.
    std::shared_future<void> gate()
    {
        if (!holdWork) {
            std::promise<void> open;
            open.set_value();
            return open.get_future().share();
        }
        return held_.emplace_back().get_future().share();
    }

    ChangeNotice changes_;
    std::vector<std::promise<void>> held_;
};

} // namespace quorvello
