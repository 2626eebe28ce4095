#pragma once

#include "commands/CommandCenter.h"
#include "commands/RequestReceiver.h"
#include "core/Clock.h"
#include "core/Loop.h"
#include "core/UniqueFd.h"
#include "engine/Engine.h"
#include "host/DistributedNotifications.h"
#include "host/Registration.h"
#include "menubar/Appearance.h"
#include "menubar/EngineServices.h"
#include "menubar/Hotkey.h"
#include "menubar/StatusController.h"
#include "remote/Notifier.h"
#include "remote/RemoteControl.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace quorvello {

// The app role of the executable, from the launch decision to the quit. At launch it decides whether this process
// becomes the one active app (it holds the single-instance lock and builds the engine, the status item and
// popover, the command center, the alerts, the phone remote and the hot key), hands the launch over to an
// installed copy that runs, waits for the lock, or stays passive with a throw-away engine. The active app keeps
// the appearance settings applied as they change and cycles the mode on the hot key; every copy that runs as the app
// answers the Dock (the reopen and the icon's menu). At quit the engine puts back what it changed. Lives on the
// loop's thread for the life of the process.
class AppDelegate {
public:
    // `argumentCount` counts the process's arguments, its own path included.
    AppDelegate(Clock& clock, Loop& loop, std::size_t argumentCount);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch decision and what follows from it. False when this process handed the launch over to the running
    // copy and ends now.
    bool applicationDidFinishLaunching();
    // At quit: the active engine puts back what it changed.
    void applicationWillTerminate();
    // A click on the app's icon in the Dock: the active app shows its popover.
    void applicationShouldHandleReopen();
    // The Dock icon's menu: a fresh quick menu whose "Open Quorvello…" and "Settings…" show the popover and the
    // settings page; none in a passive app.
    std::unique_ptr<QMenu> applicationDockMenu();

private:
    // The appearance settings as last applied.
    struct Applied {
        bool dock;
        bool hotkey;
        bool island;
        AppearanceChoice look;
        bool operator==(const Applied&) const = default;
    };

    // Posts "open" to the running copy, which shows its popover; nothing waits for an answer.
    void handOver();
    void waitForLock();
    // Takes the requests of the request road from now on, for the command center.
    void listen();
    void startActive();
    void observeSettings();
    void applyAppearanceSettings();
    void cycleMode();
    // The Dock reaches the app from now on.
    void serveDock();

    Clock& clock_;
    Loop& loop_;
    const std::size_t argumentCount_;
    std::unique_ptr<DistributedNotifications> bus_;
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<EngineServices> services_;
    std::shared_ptr<StatusController> ui_;
    std::shared_ptr<CommandCenter> commands_;
    // After the command center it hands the requests to, so that it goes first.
    std::unique_ptr<RequestReceiver> requests_;
    std::shared_ptr<Notifier> notifier_;
    std::shared_ptr<RemoteControl> remote_;
    // The app's actions run by the system's Shortcuts, served once the engine is set.
    std::unique_ptr<Registration> shortcuts_;
    Hotkey hotkey_;
    std::unique_ptr<Registration> dock_;
    UniqueFd lock_;
    ScopedTask lockRetry_;
    std::optional<Appearance> appearance_;
    std::optional<Applied> applied_;
    Subscription settingsObserver_;
};

} // namespace quorvello
