#pragma once

#include "agents/AgentEvents.h"
#include "agents/AgentSession.h"
#include "agents/AgentSampler.h"
#include "agents/AutoApprove.h"
#include "agents/SleepBlocker.h"
#include "core/BackgroundJob.h"
#include "core/ChangeNotice.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Loop.h"
#include "core/Observed.h"
#include "engine/Figures.h"
#include "engine/Receipt.h"
#include "host/DistributedNotifications.h"
#include "host/Registration.h"
#include "host/ThermalMonitor.h"
#include "platform/AppUsage.h"
#include "platform/BackgroundWork.h"
#include "platform/Battery.h"
#include "platform/Config.h"
#include "platform/EnergySampler.h"
#include "platform/Heartbeat.h"
#include "platform/Hold.h"
#include "platform/Journal.h"
#include "platform/LidWatcher.h"
#include "platform/NetWatch.h"
#include "platform/PowerEvents.h"
#include "platform/PowerSensor.h"
#include "platform/ProcessActivity.h"
#include "platform/ProcessPass.h"
#include "platform/RemovalRecord.h"
#include "platform/SettingsStore.h"
#include "platform/Stats.h"
#include "platform/WatchedApp.h"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The app's central state: the settings, the keep-awake holds and decision, the sleep switch, the readings, the
// agents, the lid-closed session and its savings, and the callbacks through which it reaches the outside. One per
// process, owned by a shared_ptr; it lives on the loop's thread, and every closure it hands out holds it weakly.
//
// Its state is the public Observed fields below: anyone reads them, subscribers hear once per loop turn that
// something really changed and read again what they show. The engine's operations write them; besides, the panel
// writes `warning` and `floorOverride`, and the "Approve everything" confirmation writes `approve`.
//
// An active engine (the instance that holds the app's lock) keeps the Mac awake; a passive one (a second copy
// waiting for the lock, a preview) takes its readings once, evaluates once and changes nothing on the system.
//
// Operations that other parts of the system add live in their own folders: src/agents (agents), src/lidclosed
// (the lid-closed session and its savings), and the engine's later parts in src/engine files named for them.
class Engine final : public std::enable_shared_from_this<Engine> {
    struct Token {
        explicit Token() = default;
    };

public:
    using Note = quorvello::Note;
    // An agent and when it was last seen (at work).
    struct AgentSighting {
        Time at;
        std::string name;
        bool operator==(const AgentSighting&) const = default;
    };
    // An agent gone quiet after its work and not yet reported finished.
    struct QuietAgent {
        Time since;
        Time quietAt;
        bool operator==(const QuietAgent&) const = default;
    };
    // When the closed Mac was asked to sleep, and the battery's draw then.
    struct SleepRequest {
        Time at;
        double watts = 0;
        bool operator==(const SleepRequest&) const = default;
    };
    using LidOutcome = quorvello::LidOutcome;
    using ClosedPlan = quorvello::ClosedPlan;
    using WeekSummary = quorvello::WeekSummary;

    // Makes the engine and starts it up: reads the settings and the machine, then, when active, sets aside a broken
    // settings file, recovers from a crash, restores the holds, registers its observers (on `notifications` the
    // agents' hook events), decides once and starts the tick. `notifications` outlives the engine. The agents are
    // sampled by `agents`, by default the process scan.
    static std::shared_ptr<Engine> create(Clock& clock, Loop& loop, DistributedNotifications& notifications,
                                          bool passive, std::unique_ptr<AgentSampler> agents = nullptr);
    Engine(Token, Clock& clock, Loop& loop, DistributedNotifications& notifications, bool passive,
           std::unique_ptr<AgentSampler> agents);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // `onChange` runs at the loop turn after the state changed, until the subscription ends.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange);

private:
    Clock& clock_;
    Loop& loop_;
    DistributedNotifications& notifications_;
    ChangeNotice changes_;
    std::unique_ptr<AgentSampler> agents_;
    // A cache of the process table, so also for what only reads the engine.
    mutable ProcessPass processes_;

public:
    // Settings, setup and notices.
    // The settings in force.
    Observed<Config> config{changes_};
    // The one owner of config.json and safety.json (an active engine's only writes them); its `unsaved` is the
    // warning while the settings in force are not on disk. What each of its operations brings is applied once
    // (takeIn).
    SettingsStore settingsStore{loop_, changes_, [this] { lookAtSettingsFile(); }};
    // The one-time privileged setup works: the watchdog is installed and sudo switches sleep without a password.
    Observed<bool> setupReady{changes_, false};
    // Why keeping awake cannot be set up.
    Observed<std::optional<std::string>> setupError{changes_};
    // sudo also schedules wakes.
    Observed<bool> wakeReady{changes_, false};
    // One problem sentence for the person, shown by the panel.
    Observed<std::optional<std::string>> warning{changes_};
    // Notes raised while `onNote` was unset, oldest first.
    Observed<std::vector<Note>> pendingNotes{changes_};
    std::function<void(const std::string& title, const std::string& body)> onNote;
    Observed<AutoApprove::Status> approve{changes_};
    Observed<bool> watchdogRepairTried{changes_, false};

    // The keep-awake decision, holds and the sleep switch.
    Observed<std::vector<Hold>> holds{changes_};
    // System sleep is switched off by this app now.
    Observed<bool> holding{changes_, false};
    // Why the Mac is kept awake, as last decided.
    Observed<std::optional<std::string>> holdReason{changes_};
    // The safety rule that stops keeping awake, as last decided.
    Observed<std::optional<std::string>> blockedReason{changes_};
    Observed<ThermalState> thermal{changes_, ThermalState::nominal};
    // The person let the Mac sleep: agent work keeps it awake again once it wakes or the lid opens.
    Observed<bool> snoozed{changes_, false};
    // Repetitions of the current lid-closed sleep request.
    Observed<int> sleepRetries{changes_, 0};
    Observed<bool> floorLatched{changes_, false};
    // The person chose to stay awake below the battery floor.
    Observed<bool> floorOverride{changes_, false};
    // The last decision found a reason to stay awake, before the safety rules.
    Observed<bool> wantsHold{changes_, false};
    // This is a passive engine.
    const bool previewOnly;
    // The heat guard forces the Max Battery preset on the lid-closed savings.
    Observed<bool> heatForced{changes_, false};
    // Since when the machine has been serious or worse with the lid closed.
    Observed<std::optional<Time>> hotSince{changes_};
    // Switching sleep back on failed and is retried.
    Observed<bool> pendingRelease{changes_, false};
    // When switching sleep off last failed, and why: as the warning tells it, and in a few words for the status
    // line and the lid card. Cleared once a hold takes the switch or nothing asks for one.
    struct HoldFailure {
        Time at;
        std::string why;
        std::string cause;
        // The "hold" marker could not be written, which is tried again at every decision; a switch that macOS
        // refused waits before the next try.
        bool unrecorded = false;
        bool operator==(const HoldFailure&) const = default;
    };
    Observed<std::optional<HoldFailure>> holdFailure{changes_};
    // End of the adoption of a sleep switch left off by a dead instance.
    Observed<std::optional<Time>> adoptedHoldUntil{changes_};

    // Wakes and check-ins.
    // The planned end of the phone check-in that runs.
    Observed<std::optional<Time>> checkInUntil{changes_};
    // Held while a check-in runs.
    std::unique_ptr<ProcessActivity> checkInActivity;
    // The system's power-on notices, for the engine's life; nothing when they could not be had.
    std::unique_ptr<PowerEvents> powerEvents;
    // Starts the phone remote's listener at a check-in.
    std::function<void()> onCheckIn;
    // The phone remote's connection as it shows it; written by the phone remote only.
    Observed<std::optional<std::string>> remoteStatus{changes_};

    // Readings.
    // The lid counts as closed; changed only by lidChanged().
    Observed<bool> lidClosed{changes_, false};
    Observed<std::optional<BatteryReading>> battery{changes_};
    // The network path, for the engine's life.
    std::unique_ptr<NetWatch> net;
    Observed<bool> onHotspot{changes_, false};
    // Full-charge battery energy in Wh, learned.
    Observed<double> fullWh{changes_, 70};
    // Learned whole-Mac draw in W with the lid open, and with it closed while held awake.
    Observed<std::optional<double>> openDraw{changes_};
    Observed<std::optional<double>> systemWatts{changes_};
    Observed<std::optional<PowerSample>> lastPowerSample{changes_};
    Observed<std::optional<double>> closedDraw{changes_};
    // Nothing when the lid notifications could not be had.
    std::unique_ptr<LidWatcher> lidWatcher;
    Observed<std::optional<bool>> lastOnAC{changes_};

    // Agents and apps.
    Observed<std::vector<AgentSession>> sessions{changes_};
    // Processes that hold sleep off without counting as work, oldest first.
    Observed<std::vector<SleepBlocker>> blockers{changes_};
    // The sampler of agents, watched apps and requests to stay awake, for the engine's life.
    AgentSampler& watcher;
    // Per-app power, at most 60 entries, highest first.
    Observed<std::vector<AppUsage>> apps{changes_};
    // The long-lived per-app energy sampler, for the engine's life.
    EnergySampler sampler;
    // The processes now: a pass over them that a tick, the start-up and the panel's refresh each make once and share
    // between the agents, the per-app energy and the lid-closed targets, and a new one for anything else.
    ProcessPass& processes() const;
    Observed<std::optional<AgentSighting>> lastWork{changes_};
    Observed<std::optional<AgentSighting>> lastSeen{changes_};
    // The agents' hook events as last loaded; an active engine's only.
    Observed<std::vector<AgentEvent>> agentEvents{changes_};
    Observed<std::set<std::string>> announcedWaits{changes_};
    std::function<void(const std::string& name)> onNeedsYou;
    Observed<std::map<std::string, Time>> workingSince{changes_};
    Observed<std::map<std::string, QuietAgent>> idlePending{changes_};
    Observed<std::map<std::string, std::string>> finishedNames{changes_};
    std::function<void(const std::string& name, double minutes, bool gone, std::optional<AgentState> state)>
        onFinished;

    // The lid-closed session, its savings and the power test.
    Observed<std::optional<Receipt>> receipt{changes_};
    // The savings history, from stats.json.
    Observed<SavingsStats> stats{changes_};
    Observed<double> liveSavingW{changes_, 0};
    Observed<double> sessionWh{changes_, 0};
    // The result of the last savings measurement.
    Observed<std::optional<SavingsTest>> lastTest{changes_};
    Observed<bool> measuring{changes_, false};
    // The rule of each app whose processes the last application of the lid-closed targets paused or slowed, by
    // bundle path.
    Observed<std::map<std::string, AppRule>> targeted{changes_};
    // Per-app lid-open power baseline in W.
    Observed<std::map<std::string, double>> baseline{changes_};
    Observed<std::optional<Time>> lastSavingSample{changes_};
    Observed<std::optional<SleepRequest>> sleepInfo{changes_};
    // The last scan for work that no window shows.
    Observed<BackgroundWork::Found> background{changes_};
    // Measured saving in W per lid-closed step.
    Observed<std::map<std::string, double>> powerEffects{changes_};
    Observed<bool> powerTestRunning{changes_, false};
    Observed<std::optional<std::string>> powerTestProgress{changes_};
    Observed<std::set<std::string>> powerUnclear{changes_};
    // The processes paused or slowed and not yet put back, as the journal records them.
    Observed<std::vector<Touched>> touched{changes_};
    // The display-sleep assertion of a lid-closed session; 0 for none.
    Observed<std::uint32_t> displayAssertion{changes_, 0};
    // The lid poll of a session while there is no lid watcher.
    ScopedTask lidPoll;
    Observed<bool> screenOff{changes_, false};
    Observed<bool> screenStepRan{changes_, false};
    Observed<std::optional<std::string>> powerTestAborted{changes_};

    // Loop and announcements.
    // Shows a short announcement (the notch island).
    std::function<void(const std::string& title, const std::string& detail)> onAnnounce;
    // The two-second tick.
    ScopedTask timer;
    Observed<int> ticks{changes_, 0};

    // The menu-bar panel is shown. Opening it refreshes battery, agents and energy at once.
    bool panelOpen() const { return panelOpen_.get(); }
    void setPanelOpen(bool open);

    // The keep-awake decision: the mode, the holds and agent work against the safety rules, then sleep switched
    // off or back on. Everything that changes one of its inputs ends by calling it.
    void evaluate();
    // The battery floor is what stops the Mac from staying awake right now.
    bool blockedByFloor() const;
    void overrideFloor(bool on);
    // The lid state read from the system differs from `lidClosed`.
    void lidChanged(bool closed);

    // Holds (src/engine/EngineHolds.cpp). Each operation that changes them saves runtime.json (at the loop's next
    // turn, once for all the changes of a turn) and decides again.
    // A new hold, the newest: for `minutes` (none: until released), while process `pid` runs (none: whatever
    // runs), on behalf of client `owner`. It may be gone again at once (a pid that does not run, an end passed).
    Hold addHold(const std::string& reason, std::optional<double> minutes, std::optional<std::int32_t> pid,
                 std::optional<std::int32_t> owner);
    // Removes the hold with this id, or every hold for none; gives how many went.
    int releaseHold(const std::optional<std::string>& id);
    // Removes a client's holds (made on its behalf, or tied to its process), only the one with `id` when given;
    // gives how many went.
    int releaseHolds(std::int32_t ownedBy, const std::optional<std::string>& id);
    // Mode Always for `minutes` (at most a week), or until the mode changes for none; remembers the mode before.
    void stayAwake(std::optional<int> minutes);
    // Mode Always until that time: the minutes to it, rounded, at least one and at most a week.
    void stayAwake(Time until);
    // Lets the Mac sleep now: every hold gone, Always back to the mode before it, agent work ignored until the
    // Mac wakes or the lid opens, and, with the lid open, the Mac asked to sleep.
    void sleepNow();

    // The sleep switch (src/engine/EngineSleepSwitch.cpp).
    // Sleep is switched off by someone else and this app does not hold it.
    bool sleepOffOutside() const;
    // Why sleep is not switched off although something asks for it: switching it off failed, and the switch is
    // not held; nothing otherwise. The hold or mode asked for is in force all the same, and tried again.
    std::optional<HoldFailure> holdRefused() const;
    // At quit: undoes the lid-closed changes, switches sleep back on where this app switched it off, and keeps
    // the heartbeat only when something is left changed for the watchdog. A passive engine does nothing.
    void shutdown();

    // The heartbeat (src/engine/EngineTick.cpp).
    // Why the boot's record, which the processes started later count from, could not be kept at the last beat,
    // "<file>: <reason>"; empty while it holds, and before the first beat.
    std::string bootRecordUnkept() const;

    // Wakes (src/engine/EngineWakes.cpp).
    // Wakes the sleeping Mac at that time (none: no wake time) and keeps it awake for `forMinutes` (5 to 1440;
    // none: as before).
    void setWake(std::optional<Time> at, std::optional<int> forMinutes);
    // Check-ins every so many minutes, one of WakePlan::checkInChoices; any other number is ignored.
    void setCheckIn(int minutes);

    // The one way settings change, for the person's changes and the engine's own alike. The settings are in force at
    // once; with `save` (never in a passive engine) a hand edit of config.json not taken in yet goes first, the change
    // is laid over it, and they are stored by `settingsStore`, whose `unsaved` says so while a save fails. Then the
    // running system is brought in line: agents sampled again for changed watch lists, a running lid-closed session
    // switched to the new screen handling and savings, and a decision. Settings equal to the current ones change
    // nothing. Leaving Always forgets its end and the mode before it. Without `save`: a hand edit taken in.
    void apply(Config next, bool save);
    // Takes in a hand edit of config.json not taken in yet, before a request is judged, so that what it asks for is
    // measured against the settings as edited.
    void takeInSettingsEdit();
    // The end of a timed Always.
    std::optional<Time> onUntil() const;

    // Single settings, each read from `config` and changed through apply() with saving.
    Preset preset() const { return config->preset; }
    void setPreset(Preset value);
    bool lowPowerWhileClosed() const { return config->lowPowerWhileClosed; }
    void setLowPowerWhileClosed(bool on);
    bool sleepWhenDone() const { return config->sleepWhenDone; }
    void setSleepWhenDone(bool on);
    int quietMinutes() const { return config->quietMinutes; }
    void setQuietMinutes(int minutes);
    bool heatGuard() const { return config->heatGuard; }
    void setHeatGuard(bool on);
    bool onlyOnPower() const { return config->onlyOnPower; }
    void setOnlyOnPower(bool on);
    bool countClaudeApp() const { return config->countClaudeApp; }
    void setCountClaudeApp(bool on);
    bool countRequests() const { return config->countRequests; }
    void setCountRequests(bool on);
    MenuBarText menuBarText() const { return config->menuBarText; }
    void setMenuBarText(MenuBarText value);

    // The one-line status shown everywhere.
    std::string statusLine() const;
    // The text beside the menu-bar icon; empty for none.
    std::string menuBarTitle() const;
    // The first session that counts as working.
    std::optional<AgentSession> activeAgent() const;
    // Why agent work keeps the Mac awake, if it does.
    std::optional<std::string> workReason() const;
    static std::string describe(const AgentSession& session);
    // Why a keep-awake period ends when no safety rule ends it.
    std::string endReason() const;
    // One line on a lid-closed period.
    std::string receiptLine(const Receipt& r) const;
    // Shows an announcement, only from an active engine while the lid is open.
    void announce(const std::string& title, const std::string& detail);

    // Agents (src/agents).
    // Samples agents, watched apps and sleep requesters, lays their hook states over them, stamps the last agent seen
    // and the last seen at work, and reports the agents that finished.
    void sampleWatchers();
    // The keeps-awake choices and the watch list, each applied with saving. An agent kind keeps the Mac awake (every
    // copy of it off the track-only list) or is only shown (once, at the list's end).
    void setKeepsAwake(const std::string& kind, bool keeps);
    // Takes the first copy of the kind off the track-only list, or appends it.
    void toggleTrackOnly(const std::string& kind);
    // Appends the app, unless an equal entry is on the watch list: then nothing at all happens.
    void addWatched(const WatchedApp& app);
    // Removes every entry equal to the app.
    void removeWatched(const WatchedApp& app);
    // The person's running apps that are not watched yet, those drawing the most power first; asks the system for
    // the running applications on every read.
    std::vector<WatchedApp> addableApps() const;
    struct WatchCandidate {
        WatchedApp app;
        bool on = false;
        bool operator==(const WatchCandidate&) const = default;
    };
    // The watched apps, then the first few apps that could be added.
    std::vector<WatchCandidate> watchCandidates() const;

    // "Approve everything" (src/engine/EngineApprove.cpp).
    // The tick's check, every fifth: keeps `approve` current and, in an active engine, records work seen by a
    // window that ends with the work and ends a window that has run out, telling `onNote` (nothing is queued).
    void checkApprove();
    // The confirmation's two actions (src/engine/EngineApproveConfirm.cpp); turning on has no other way in. Each
    // gives the sentence to show, its outcome or what went wrong, and leaves `approve` current either way: a failed
    // turn-on may leave a record waiting to be put back.
    // On with the chosen end, 8 hours for a time: "On. New Claude Code and Codex sessions won't ask."
    std::string turnApproveOn(AutoApprove::Ends ends);
    // Off: "Off. Your previous Claude Code and Codex settings are back."
    std::string turnApproveOff();

    // Readings (src/engine/EngineReadings.cpp).
    // Battery, agents and energy at once, and the setup probed again in the background, as the panel opens.
    void refreshFast();
    // The same for a request, which reads the agents as the latest sampling found them: power judged over the
    // intervals between requests would find an idle agent's few CPU-clock steps to be work.
    void refreshReadings();
    // A fresh per-app energy measurement over one second into `apps`; `then` runs on the loop when it is in
    // place, unless the engine is gone by then.
    void sampleEnergyNow(std::function<void()> then);

    // Setup, removal and the login item (src/engine/EngineSetup.cpp).
    // The one-time setup, run from the onboarding and the panel's notice: the watchdog agent always, then the
    // sudoers rule and the command-line link through one administrator prompt unless sudo takes the whole rule
    // already. Only from an Applications folder. Its outcome is in `setupReady`, `setupError` and `wakeReady`.
    void runSetup();
    // Checks, off the loop's thread, that launchd still has the watchdog loaded: one silent reinstall per run of
    // the app, after that the watchdog warning until a check finds it loaded again.
    void checkWatchdog();
    // Removes everything the app installed: sets the mode to Off, drops every hold and gives back what they keep in
    // force (the lid-closed changes, the sleep switch); once nothing the app changed is left in force, removes the
    // rule and the link with the administrator prompt, then turns "Approve everything" off, disconnects the agents
    // and removes the watchdog. Throws SetupError "Not removed yet: ..." while changes are left (the helper stays,
    // so they can still be put back), SetupCancelled "Removal cancelled." when the person cancels the prompt, or the
    // error of the step that failed. Until the rule and the link are gone, a failure puts the mode and the holds back
    // as they were; after that, the next start finishes what is left.
    void uninstallHelper();
    // The app opens at login.
    bool launchAtLogin() const;
    // Registers the app to open at login, or takes that away; a failure is ignored.
    void setLaunchAtLogin(bool on);

    // Estimates and the apps of the lid-closed rules (src/lidclosed).
    // The expected whole-Mac draw in W with the lid closed.
    double closedEstimate() const;
    // Battery hours above the floor at that draw; nothing without a battery or at 0.1 W or less.
    std::optional<double> hoursLeft(double watts) const;
    // Those hours at closedEstimate(); nothing while the lid is shut and the Mac not held awake, as it goes to sleep.
    std::optional<double> closedHoursLeft() const;
    // The power diagnosis, the whole reply of the `power` command: the Mac's draw and its source, the suspects of
    // waste with the lid closed, and the power test's state and figures. Reads the processes and the sensor afresh;
    // changes nothing.
    Json powerReport() const;
    // The entries of `apps` that are apps of the person's own.
    std::vector<AppUsage> userApps() const;
    // The app never gets a lid-closed rule.
    bool isProtected(const AppUsage& app) const;
    // What the app with this bundle identifier gets while the lid is closed: its own rule under every preset, else
    // the preset's by its class (AppClasses), where the app's display name, when given, turns a preset's pause of
    // an agent service into a slow.
    AppRule rule(const std::optional<std::string>& bundleID, Preset preset, std::string_view name = {}) const;
    // The names of the processes still recorded as paused or slowed that were not put back.
    std::vector<std::string> unrestored() const;
    // Whether an app's path (as this machine has it) lies in the operating system's own folders, where nothing is
    // ever paused or slowed; the system's own apps ("/System/Applications/", its app cryptex) are the person's.
    static bool isSystemApp(std::string_view path);

    // Pausing and slowing other processes while the lid is closed (src/lidclosed).
    // One process to pause or slow: its rule (never leave), its start time, its executable and, for a process
    // found through a running app, that app's bundle.
    struct ClosedTarget {
        AppRule rule = AppRule::pause;
        std::uint64_t start = 0;
        std::string path;
        std::optional<std::string> bundle;
        bool operator==(const ClosedTarget&) const = default;
    };
    // The processes to pause or slow now under `preset`, by pid: the running apps' processes by their rules, the
    // build tools of the agents' trees, simulators and previews, background audio. The stages named in `skip`
    // ("apps", "builds", "simulators", "audio") are left out. Never one the work depends on (protectedPidSet, the
    // apps hosting an agent, this app, the Claude app, the system). Keeps `background` current.
    std::map<pid_t, ClosedTarget> closedTargets(Preset preset, const std::set<std::string>& skip);
    // The processes never paused or slowed: the agents' trees and their ancestors, and every hold's process with
    // its descendants and ancestors (pid 1 and below never among them).
    std::set<pid_t> protectedPidSet(const ProcessPass& processes) const;
    // Brings the processes in line with the targets now (`preset`, else Max Battery while the heat guard forces it,
    // else the settings'): puts back what is no longer wanted, then records each new target in the journal before
    // pausing or slowing it. Nothing new is changed when the journal cannot be written.
    void applyClosedTargets(std::optional<Preset> preset, const std::set<std::string>& skip);
    // Puts back every recorded process; what cannot be put back stays recorded.
    void restoreApps();
    // This app has switched Low Power Mode on and not yet put it back: its record powermode-restore exists.
    bool lowPowerSet() const;
    // Gives one app its own rule under every preset, saved; a held lid-closed session takes it at once.
    void setRule(AppRule rule, const std::string& bundleID);
    // The savings ledger (src/lidclosed), called by the tick after each per-app energy sample and by the lid and hold
    // transitions; it only reads and writes the engine's state and the savings history.
    // Each app's lid-open draw: a new app's first sample, then 0.3 of each sample and 0.7 of the baseline before;
    // apps being paused or slowed and loose executables are passed over.
    void updateBaseline();
    // The watts saved now (`liveSavingW`): the power test's measured total once the session changes anything, else
    // each targeted app's baseline less its draw now; added to `sessionWh` over the time since the last call.
    void accumulateSavings();
    // Ends the period of `receipt` opened at `openedAt`: a record in `stats` (saved, by an active engine) when it
    // was awake or asleep for more than half a minute, and the counters back to zero. Nothing without a receipt.
    void finishSession(Time openedAt);
    // Measures, with the lid open, what the app rules save: the apps' draw over 3 s, then over 4 s with the rules
    // applied, then everything put back. Returns at once; `measuring` is true until `lastTest` holds the result.
    // Does nothing while a measurement runs or while the lid is closed with the Mac held awake.
    void measureSavings();
    // The last measurement while the rules it tried stand: the same preset, and each app it measured that runs now
    // under the rule it had then. Apps that start or quit meanwhile leave it standing; a changed rule ends it, since
    // it no longer says what the rules save.
    std::optional<SavingsTest> currentTest() const;

    // The lid-closed power test and its two instruments (src/lidclosed). The savings it switches are named by their
    // keys: "apps", "simulators", "audio", "low_power", "screen_off" and "screen"; any other key names none.
    using SavingStates = std::map<std::string, bool>;
    // The savings that are kinds of targets.
    static constexpr std::array<std::string_view, 3> targetSavings = {"apps", "simulators", "audio"};
    // Starts the test with the lid closed and the Mac held awake: the savings off and on in turn, the whole Mac read
    // in each state, and with `detailed` each saving on its own afterwards (the display's sleep among them with
    // `includeScreen`). Returns at once: nothing when it started, else why it cannot start, with nothing changed.
    // While it runs, `powerTestProgress` says how far it is; its results go to `powerEffects` and `powerUnclear`,
    // and to the user defaults when it completes.
    std::optional<std::string> startPowerTest(bool includeScreen, bool detailed);
    // One whole-Mac reading in W, the mean load over exactly one update period of the battery controller, from one
    // update to the next. Returns at once and calls `completion` once, later, on the loop: with nothing when the
    // lid opens, the hold ends, the engine goes, the controller gives no count, or no period completes within 149
    // one-second polls.
    void cleanReading(std::function<void(std::optional<double>)> completion);
    // Whether the saving is on now, as the settings and the session have it.
    bool savingOn(std::string_view key) const;
    // Switches every named saving on or off; the three kinds of targets ("apps", "simulators", "audio") together,
    // by re-applying the targets without those switched off, the others in the map's order. Reports nothing.
    void setSavings(const SavingStates& states);
    // A saving's name for people; any other key as it is.
    static std::string stepName(std::string_view key);

    // Figures for the panel and the phone (src/engine/EngineFigures.cpp), each worked out afresh at every read.
    // An agent counts as at work this many seconds after it was last found busy.
    static constexpr double busySeconds = 20;
    LidOutcome lidOutcome() const;
    // The whole-Mac draw with the lid open: measured now, else learned.
    std::optional<double> openWatts() const;
    // What a lid-closed session would do to the person's own apps (userApps), passing over protected ones.
    ClosedPlan closedPlan() const;
    // The same for any list of apps and test of protection, in the current settings.
    ClosedPlan planFor(const std::vector<AppUsage>& apps,
                       const std::function<bool(const AppUsage&)>& isProtected) const;
    // Seconds until a quiet agent lets the Mac sleep.
    std::optional<double> sleepsIn(const AgentSession& session) const;
    // Seconds left of a timed Always, never below 0.
    std::optional<double> alwaysLeft() const;
    // A sentence on the mode.
    std::string modeLine() const;
    // The battery percent and its hours with the lid closed, or that it charges; nothing without a battery.
    std::optional<std::string> batteryLine() const;
    // The lid-closed period that ended less than 30 minutes ago.
    std::optional<Receipt> recentReceipt() const;
    std::optional<WeekSummary> weekSummary() const;

    // The phone status snapshot (src/engine/EngineSnapshot.cpp): one object with camelCase keys, the whole answer
    // to the phone's "panel" request. Takes one whole-Mac power reading; changes nothing.
    Json panelJSON() const;
    // Its ready-made texts on the mode, the battery and the week.
    Json phoneFigures() const;

private:
    void startUp();
    void startActive();
    void watchLid();
    void watchThermalState();
    void readLearnedFigures();
    void raiseNote(const std::string& title, const std::string& body);
    void raiseNotes(const std::vector<Note>& notes);
    // At a change notice of config.json: takes in an edit, or holds the settings to the safety record again.
    void lookAtSettingsFile();
    // Applies what an operation of the settings store brought: its settings, taken in without storing, and its notes.
    void takeIn(SettingsStore::Outcome outcome);
    // `next` in force in place of `before`; leaving Always forgets its end and the mode before it.
    void putInForce(const Config& before, Config next);

    // The whole-Mac draw measured now: the power reading, else a draining battery's.
    std::optional<double> drawNow() const;

    // The keep-awake decision's pieces.
    std::optional<std::string> reasonToStayAwake() const;
    void forceHeatPreset();
    bool heatHasLasted(Time now) const;
    std::optional<AgentSighting> lastAgent() const;
    double quietSeconds() const;

    // Holds (src/engine/EngineHolds.cpp).
    bool isLive(const Hold& hold) const;
    int removeHolds(const std::function<bool(const Hold&)>& matches);
    void saveRuntime();
    void writeRuntime();
    void restoreRuntime();
    void keepBrokenRuntime(const std::optional<std::string>& text);

    // The removal's record and its last steps (src/engine/EngineSetup.cpp). saveRemovalRecord throws when the record
    // cannot be written; putBack puts back the mode and the holds that a removal took back before its prompt.
    void saveRemovalRecord(const RemovalRecord& takenBack) const;
    void finishRemoval();
    void resumeRemoval();
    void putBack(const RemovalRecord& takenBack);

    // The sleep switch and crash recovery (src/engine/EngineSleepSwitch.cpp).
    void startHold(const std::optional<std::string>& reason);
    void endHold(const std::string& because);
    void keepSleepOff();
    void retryRelease();
    void releaseDone();
    void reassertSleep();
    void recoverFromCrash();
    void settleAdoptedHold();
    // Undoes the lid-closed changes and switches sleep back on where this app switched it off.
    void giveBackChanges();

    // The tick (src/engine/EngineTick.cpp).
    void tick();
    void beat();
    void repeatSleepRequest();
    void takeEnergySample();

    // Settings (src/engine/EngineSettings.cpp).
    void switchScreenHandling();
    void setScreenOff(bool off);

    // Readings (src/engine/EngineReadings.cpp).
    void primeSampler();
    void confirmReadings();
    void readBattery();
    void trackOffline();
    // Per-app power since the last sample, highest first; empty for the first sample or one taken too soon.
    std::vector<AppUsage> sampleEnergy();
    // A sample's first entries become `apps`; an empty sample leaves them. True when they were taken.
    bool takeApps(std::vector<AppUsage> sample);
    void learnFrom(const BatteryReading& reading);
    // A learned figure for the user defaults: kept in memory and written with the others a while later, and at quit.
    void keepLearned(std::string_view key, double value);

    // System power: will sleep, did wake, powered on; scheduled and check-in wakes (src/engine/EngineWakes.cpp).
    void watchSystemPower();
    void macWillSleep();
    void scheduleWake();
    void poweredOn();
    void beginCheckIn();
    void endCheckIn();
    void checkScheduledWake();
    int useUpWakeTime();

    // Setup (src/engine/EngineSetup.cpp).
    struct Readiness {
        bool setup = false;
        bool wake = false;
    };
    static bool probeSetup();
    static bool probeWake();
    // Both probes, with one round of questions to sudo.
    static Readiness probeReadiness();
    void refreshWatchdog();
    void watchdogChecked(bool loaded);

    // "Approve everything" (src/engine/EngineApprove.cpp).
    void refreshApprove();
    void endApprove(const std::string& reason);

    // Agents (src/agents).
    // Samples and decides at once whenever an agent's hooks report (observed for the engine's life).
    void watchAgentEvents();
    // The sessions with the hook states of the event files at `now` laid over them, announcing new waits.
    std::vector<AgentSession> applyAgentEvents(std::vector<AgentSession> found, Time now);
    void noticeWait(const AgentSession& session, Time since);
    // Follows each agent kind's stretch of work and reports, once, a stretch that has ended.
    void detectFinished();
    void reportFinished(const std::string& kind, double minutes);
    // The Claude app while the settings do not count it.
    bool claudeAppIgnored(const AgentKind& kind) const;
    // A kind on the track-only list: shown, never keeping the Mac awake.
    bool shownOnly(const std::string& kind) const;

    // The lid-closed session (src/lidclosed). Starts a session: the receipt, the screen, the savings, simulators
    // shut down.
    void enterClosed();
    // Undoes every change of the session, also where the Mac is not held; problems go to `warning`.
    void restoreClosedState();
    // Low Power Mode, Time Machine and the processes for `forcing`, else the settings' preset.
    void reapplyClosedState(std::optional<Preset> forcing);
    void pollLid();
    void shutSimulatorsDown();
    // What keeps the Mac awake for the receipt: the working agent's name, else the newest hold's reason.
    std::optional<std::string> keptAwakeBy() const;
    // Low Power Mode on the battery, and the setting from before it put back.
    void setLowPower();
    void restorePowerMode();
    // Takes (true) or gives back (false) the assertion that keeps the display from sleeping.
    void holdDisplayAwake(bool on);
    // Switches the built-in screen fully off and watches for the lock that may follow.
    void switchScreenOff();
    void checkLock();
    // The savings history from stats.json (src/lidclosed).
    void loadStats();
    // The power test's steps (src/lidclosed/EnginePowerTest.cpp): the total phase's four readings, all savings off
    // and as configured in turn; then each detail step's two; then the end, which writes the results and puts the
    // lid-closed state back as configured (or undoes it when the session is over).
    struct TotalTest;
    void runTotalTest(const std::vector<std::string>& steps, std::vector<std::string> details);
    void readTotalPhase(TotalTest test);
    void nextTotalPhase(TotalTest test, std::optional<double> watts);
    void finishTotalTest(const TotalTest& test);
    void runDetailStep(std::vector<std::string> steps, SavingStates was, int done, int of);
    void endPowerTest(const std::optional<std::string>& aborted, const SavingStates& was);
    // Ends the test early when a reading brought nothing, saying why from the state now; true then.
    bool stopsWithout(const std::optional<double>& reading, const SavingStates& was);
    std::string powerTestStopReason() const;

    Observed<bool> panelOpen_{changes_, false};
    // runtime.json is to be written at the loop's next turn.
    bool runtimeSaveDue_ = false;
    // runtime.json could not be read nor set aside: it is left as it is.
    bool runtimeKept_ = false;
    // The learned figures kept in memory wait for this write.
    ScopedTask learnedWrite_;
    // The heartbeats, from the first tick on.
    std::optional<Heartbeat::Beater> heart_;
    // The heartbeat could not be rewritten at the last tick; said once in the system log.
    bool beatFailing_ = false;
    std::unique_ptr<Registration> thermalObserver_;
    std::unique_ptr<Registration> agentEventObserver_;
    std::unique_ptr<Registration> workspaceObserver_;
    // The watchdog check and the fast refresh's setup probe, off the loop's thread; last, so that they are joined
    // first.
    BackgroundJob watchdogCheck_;
    BackgroundJob setupProbe_;
};

} // namespace quorvello
