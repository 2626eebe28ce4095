#pragma once

#include "core/Clock.h"
#include "host/BatteryController.h"
#include "host/DesktopAppearance.h"
#include "host/DisplayConfiguration.h"
#include "host/Dock.h"
#include "host/KeyBag.h"
#include "host/LidAngleSensor.h"
#include "host/LoginItem.h"
#include "host/MainBundle.h"
#include "host/NetworkMonitor.h"
#include "host/PowerAssertions.h"
#include "host/PowerManagement.h"
#include "host/ProcessTable.h"
#include "host/RunningApps.h"
#include "host/Shortcuts.h"
#include "host/StatusNotifier.h"
#include "host/Sysctl.h"
#include "host/SystemPower.h"
#include "host/SystemSounds.h"
#include "host/ThermalMonitor.h"
#include "host/UrlSession.h"
#include "host/UserNotifications.h"
#include "host/Workspace.h"

namespace quorvello {

// The services of the computer that the program runs on, one interface each: the process's one way to reach them.
// By default they are the Linux implementations (reading the emulated machine where Linux has no equivalent);
// a test replaces any of them for a while with a ScopedHost. The platform's readers (`Registry`, `Battery`,
// `PowerSensor`, ...) go through Host::current() on every call, so they keep their plain call shapes.
struct Host {
    // The wall clock, for the times readings are taken at.
    const Clock* clock = nullptr;
    PowerManagement* powerManagement = nullptr;
    BatteryController* batteryController = nullptr;
    DisplayConfiguration* displayConfiguration = nullptr;
    LidAngleSensor* lidAngleSensor = nullptr;
    NetworkMonitor* network = nullptr;
    ThermalMonitor* thermalMonitor = nullptr;
    Sysctl* sysctl = nullptr;
    MainBundle* mainBundle = nullptr;
    LoginItem* loginItem = nullptr;
    SystemPower* systemPower = nullptr;
    ProcessTable* processes = nullptr;
    RunningApps* runningApps = nullptr;
    PowerAssertions* powerAssertions = nullptr;
    UserNotifications* userNotifications = nullptr;
    SystemSounds* systemSounds = nullptr;
    // HTTP. By default a session that fails every transfer: only the app role talks HTTP, and its start-up puts
    // the Linux session in place, so that the command-line roles never load an HTTP library.
    UrlSession* urlSession = nullptr;
    Workspace* workspace = nullptr;
    KeyBag* keyBag = nullptr;
    // The app's actions. By default none: only the app role has them, and its start-up puts the Linux service in
    // place.
    Shortcuts* shortcuts = nullptr;
    // The Dock. By default none: only the app role shows there, and its start-up puts the Linux Dock in place.
    Dock* dock = nullptr;
    // The colour scheme the desktop prefers.
    DesktopAppearance* desktopAppearance = nullptr;
    // The desktop's tray over the session bus. By default none: only the app role shows an icon there, and its
    // start-up puts the Linux one in place.
    StatusNotifier* statusNotifier = nullptr;

    // The services in force, every one of them set. Used and replaced on the main thread.
    static const Host& current();
};

// Puts the services it is given (the members that are set) in place of the current ones for its lifetime, and the
// previous ones back at its end. Scopes nest; the services must outlive the scope.
class ScopedHost {
public:
    explicit ScopedHost(const Host& replacements);
    ~ScopedHost();
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

private:
    Host previous_;
};

} // namespace quorvello
