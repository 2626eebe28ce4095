#pragma once

#include "agents/AgentConnect.h"
#include "agents/AgentSession.h"
#include "agents/AutoApprove.h"
#include "core/ChangeNotice.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "engine/Figures.h"
#include "engine/Receipt.h"
#include "host/DisplayConfiguration.h"
#include "host/Registration.h"
#include "host/UserNotifications.h"
#include "platform/Battery.h"
#include "platform/Config.h"
#include "platform/AppUsage.h"
#include "platform/Hold.h"
#include "platform/Stats.h"
#include "platform/WatchedApp.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// What the menu-bar app, its popover, settings pages and phone remote use of the rest of the system: the engine's
// state and operations and the platform's services, behind this one interface. The app runs on EngineServices;
// views are built and tested on RecordingServices before everything behind them exists. Used on the main thread;
// only the work that agentCheck() and agentConnect() hand out runs elsewhere.
// What the phone remote's pairing records say: whether it is on, and how many phones are paired.
struct PhonePairing {
    bool enabled = false;
    std::size_t phones = 0;

    bool operator==(const PhonePairing&) const = default;
};

class AppServices {
public:
    using Announce = std::function<void(const std::string& title, const std::string& detail)>;
    // An agent quiet for two minutes: its name, the minutes it worked (at least 1), whether no session of it is left,
    // and its last hook state.
    using Finished =
        std::function<void(const std::string& name, double minutes, bool gone, std::optional<AgentState> state)>;
    // An agent that waits for the person's approval, by name.
    using NeedsYou = std::function<void(const std::string& name)>;
    // One of the engine's own notes for the person.
    using Noted = std::function<void(const std::string& title, const std::string& body)>;

    virtual ~AppServices() = default;

    // `onChange` runs on the loop turn after something the services give changed, until the subscription ends.
    [[nodiscard]] virtual Subscription subscribe(std::function<void()> onChange) = 0;

    // The engine's settings; changed only through apply().
    virtual const Config& config() const = 0;
    // The one way to change settings: in force at once, stored (config.json too when `save`), and decided again.
    virtual void apply(Config config, bool save) = 0;
    // While the settings in force could not be saved, the warning that says so; nothing once they are on disk.
    virtual std::optional<std::string> unsavedSettings() const = 0;
    // System sleep is switched off by this app now.
    virtual bool holding() const = 0;
    // The one-time privileged setup is in place and works.
    virtual bool setupReady() const = 0;
    // Why the last setup failed; nothing after one that worked.
    virtual std::optional<std::string> setupError() const = 0;
    // The one-time setup, through the administrator password prompt, at once: its outcome is in setupReady() and
    // setupError().
    virtual void runSetup() = 0;
    // The one-line status shown everywhere.
    virtual std::string statusLine() const = 0;
    // The text beside the menu-bar icon; empty for none.
    virtual std::string menuBarTitle() const = 0;
    // The popover is shown: opening it refreshes the readings at once, and they are read more often while it is.
    virtual void setPanelOpen(bool open) = 0;
    // Mode Always for `minutes`, or until the mode changes for none; announced.
    virtual void stayAwake(std::optional<int> minutes) = 0;
    // The end of a timed Always; nothing when Always has no end or another mode is on.
    virtual std::optional<Time> onUntil() const = 0;
    // Lets the Mac sleep now: every hold gone, Always back to the mode before it, agent work ignored until the lid
    // opens, and with the lid open the Mac asked to sleep.
    virtual void sleepNow() = 0;
    // Decides again at once whether the Mac stays awake.
    virtual void evaluate() = 0;

    // What closing the lid does now, and the figures of the Now tab's card.
    virtual LidOutcome lidOutcome() const = 0;
    // A sentence on the mode.
    virtual std::string modeLine() const = 0;
    // Seconds left of a timed Always; nothing when Always has no end or another mode is on.
    virtual std::optional<double> alwaysLeft() const = 0;
    // The Mac has a lid.
    virtual bool hasLid() const = 0;
    // The whole-Mac draw in W as last measured.
    virtual std::optional<double> systemWatts() const = 0;
    // The expected whole-Mac draw in W with the lid closed, under the current settings.
    virtual double closedEstimate() const = 0;
    // Battery hours above the floor at closedEstimate(); nothing without a battery, at 0.1 W or less, or while the
    // lid is shut and the Mac goes to sleep.
    virtual std::optional<double> closedHoursLeft() const = 0;
    // The whole-Mac draw with the lid open: measured now, else learned.
    virtual std::optional<double> openWatts() const = 0;
    virtual std::optional<WeekSummary> weekSummary() const = 0;

    // What the Now tab's notices point at.
    // sudo also schedules wakes.
    virtual bool wakeReady() const = 0;
    // Sleep is switched off by someone else, and this app does not hold it.
    virtual bool sleepOffOutside() const = 0;
    // Switches sleep back on, whoever switched it off, through the sudo rule, and forgets that it was off before
    // this app; false when switching failed.
    virtual bool forceSleepOn() = 0;
    // The names of the processes still recorded as paused or slowed that could not be put back.
    virtual std::vector<std::string> unrestored() const = 0;
    // Tries again to put every recorded process back.
    virtual void restoreApps() = 0;
    // The battery floor is what stops the Mac staying awake now; the person chose to go below it until plugged in.
    virtual bool blockedByFloor() const = 0;
    virtual bool floorOverride() const = 0;
    // Sets the choice to go below the floor (on also forgets the floor's latch) and decides again.
    virtual void overrideFloor(bool on) = 0;
    // Sets the choice alone, without deciding again.
    virtual void setFloorOverride(bool on) = 0;
    // The engine's one problem sentence; the panel may clear it.
    virtual std::optional<std::string> warning() const = 0;
    virtual void setWarning(std::optional<std::string> warning) = 0;
    // The Mac is online through a phone's hotspot.
    virtual bool onHotspot() const = 0;
    // The lid-closed period whose lid opened less than 30 minutes ago, and the line that sums it up.
    virtual std::optional<Receipt> recentReceipt() const = 0;
    virtual std::string receiptLine(const Receipt& receipt) const = 0;

    // What the lid-closed settings show.
    // The screen-lock grace period in seconds, asked afresh: 0 when the Mac locks as soon as its screen turns off;
    // nothing when it is not known.
    virtual std::optional<std::int64_t> gracePeriod() const = 0;
    // The saving in W that the power test measured for each lid-closed step, by the step's name ("low_power",
    // "simulators", "audio", and "total" for all of them).
    virtual std::map<std::string, double> powerEffects() const = 0;
    // The learned whole-Mac draws in W with the lid open and with it closed while held awake.
    virtual std::optional<double> learnedOpenDraw() const = 0;
    virtual std::optional<double> learnedClosedDraw() const = 0;
    // A whole-Mac power reading taken now carries the battery controller's running total, so the draw is measured
    // rather than estimated.
    virtual bool powerMeasured() const = 0;
    // Wakes the sleeping Mac at that time (none: no wake time), to stay awake for `forMinutes` (none: as before).
    virtual void setWake(std::optional<Time> at, std::optional<int> forMinutes) = 0;
    // Checks for a wake from the phone every so many minutes: 0, 15, 30 or 60; any other number is ignored.
    virtual void setCheckIn(int minutes) = 0;

    // The app opens at login.
    virtual bool launchAtLogin() const = 0;
    // The `quorvello` command-line link is installed.
    virtual bool cliInstalled() const = 0;

    // The phone remote's pairing records; nothing while no phone remote runs.
    virtual std::optional<PhonePairing> phoneRemote() const = 0;
    // The phone status snapshot of the moment (camelCase keys, "ok": true); changes nothing.
    virtual Json panelJSON() const = 0;
    // What runs at the start of a phone check-in wake; nothing: nothing runs.
    virtual void setOnCheckIn(std::function<void()> checkIn) = 0;
    // The phone remote's connection as it shows it ("Connected" and the like); nothing while it is off.
    virtual void setRemoteStatus(std::optional<std::string> status) = 0;

    // The workspace: opens the address with the app the system gives it, and shows the file in the file manager.
    // False when that could not be asked for.
    virtual bool openURL(const std::string& url) = 0;
    virtual bool reveal(const std::string& path) = 0;

    // The version the running app's bundle gives people; nothing when it gives none.
    virtual std::optional<std::string> appVersion() const = 0;
    // Registers the app to open at login, or takes that away; a failure is silent (the registration as read back
    // tells).
    virtual void setLaunchAtLogin(bool on) = 0;
    // Links the command `quorvello` to this app through the administrator password prompt, which shows `prompt`;
    // what went wrong in one sentence ("Setup cancelled."), nothing once it is done.
    virtual std::optional<std::string> installCli(const std::string& prompt) = 0;
    // Puts back what the app changed and removes what it installed (the helper); what went wrong in one sentence,
    // nothing once it is removed.
    virtual std::optional<std::string> uninstallHelper() = 0;
    // The settings file, config.json of the state folder; it need not exist.
    virtual std::string settingsFile() const = 0;
    // The lid-closed sessions recorded, oldest first.
    virtual const std::vector<SavingsStats::Session>& lidClosedSessions() const = 0;
    // Where the engine's announcements go (called only while the lid is open); nothing: nowhere.
    virtual void setOnAnnounce(Announce announce) = 0;

    // Where the agents' alerts and the engine's notes go; nothing: nowhere (notes then wait, see takePendingNotes).
    virtual void setOnFinished(Finished finished) = 0;
    virtual void setOnNeedsYou(NeedsYou needsYou) = 0;
    virtual void setOnNote(Noted noted) = 0;
    // The notes raised while no one took them, oldest first; the engine forgets them.
    virtual std::vector<NotificationContent> takePendingNotes() = 0;
    // The lid counts as closed.
    virtual bool lidClosed() const = 0;
    // The latest battery reading; nothing without a battery.
    virtual std::optional<BatteryReading> battery() const = 0;
    // The explicit keep-awake holds, oldest first.
    virtual const std::vector<Hold>& holds() const = 0;

    // Releases the hold with this id.
    virtual void releaseHold(const std::string& id) = 0;

    // The agents, watched apps and requesters the engine sees now.
    virtual const std::vector<AgentSession>& sessions() const = 0;
    // Seconds until the Mac may sleep after this agent went quiet; nothing when no such countdown runs.
    virtual std::optional<double> sleepsIn(const AgentSession& session) const = 0;
    // Flips the agent kind between keeping the Mac awake and being only shown; saved.
    virtual void toggleTrackOnly(const std::string& kind) = 0;
    // The person's running apps that are not watched yet; read from the system at each call.
    virtual std::vector<WatchedApp> addableApps() const = 0;
    // Puts the app on the watch list, unless an equal entry is there; saved.
    virtual void addWatched(const WatchedApp& app) = 0;

    // The person's own apps of the latest energy sample, highest draw first.
    virtual std::vector<AppUsage> userApps() const = 0;
    // The app never gets a lid-closed rule.
    virtual bool isProtected(const AppUsage& app) const = 0;
    // What the app with this bundle identifier (and name) gets with the lid closed under the preset: its own rule,
    // else the preset's.
    virtual AppRule rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view name) const = 0;
    // Gives the app its own rule under every preset; saved.
    virtual void setRule(AppRule rule, const std::string& bundleID) = 0;
    // What a lid-closed session would do to the apps now.
    virtual ClosedPlan closedPlan() const = 0;
    // The last measurement of what the rules save while the rules it tried stand (the preset, and the rule of each
    // app it measured that runs now); whether one runs now.
    virtual std::optional<SavingsTest> lastTest() const = 0;
    virtual bool measuring() const = 0;
    // Measures, with the lid open, what the rules save; the result comes in lastTest().
    virtual void measureSavings() = 0;

    // The workspace: the installed application with this bundle identifier, and the image file a bundle names as
    // its icon.
    virtual std::optional<std::string> applicationFor(std::string_view bundleIdentifier) const = 0;
    virtual std::optional<std::string> iconFile(const std::string& path) const = 0;

    // The app's user default under the key, as stored; nothing when there is none.
    virtual std::optional<Json> userDefault(std::string_view key) const = 0;
    // Stores a user default; false when it could not be written.
    virtual bool setUserDefault(std::string_view key, Json value) = 0;
    // The notch of each online display, in their order: the n-th describes the n-th screen of the window system.
    virtual std::vector<std::optional<DisplayNotch>> displayNotches() const = 0;
    // `onChange` runs on the loop's thread after the displays change, while the registration lives.
    virtual std::unique_ptr<Registration> watchDisplays(Loop& loop, std::function<void()> onChange) = 0;
    // The built-in lid-angle sensor exists and could be opened.
    virtual bool hasLidSensor() const = 0;
    // The lid's angle in degrees, read now; nothing without a sensor or when the read fails.
    virtual std::optional<double> lidAngle() = 0;

    // "Approve everything" as the panel and the settings show it.
    virtual AutoApprove::Status approveStatus() const = 0;
    // The confirmation's Turn On, with the chosen end (8 hours for a time), and the switch's turning off: each gives
    // the sentence to show, the outcome or what went wrong, and the status follows.
    virtual std::string turnApproveOn(AutoApprove::Ends ends) = 0;
    virtual std::string turnApproveOff() = 0;

    // Work on the agents' own settings, for a background thread: made here with what it needs read on this thread,
    // it reaches nothing of the services when it runs. The check gives whether each agent is installed and
    // connected; the connect registers Quorvello with one agent and gives the sentence for the person.
    virtual std::function<AgentConnect::Links()> agentCheck() = 0;
    virtual std::function<std::string()> agentConnect(AgentConnect::Agent agent) = 0;
};

} // namespace quorvello
