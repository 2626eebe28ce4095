/*
 * Builds the one table of services that the program runs on and lets a scope swap some of them.
 * Host::current() and ScopedHost both go through the single table of inForce(): readers see it as
 * const, while a scope overwrites the entries it is given and puts the earlier ones back when it
 * ends. A swap is therefore seen by whoever asks for the current host while the scope lasts.
 */
#include "host/Host.h"

#include "hostlinux/LinuxServices.h"

namespace quorvello {

namespace {

// Built at the first call and shared by the later ones. The services are static as well, so the
// pointers in the table do not dangle while the program runs.
Host& inForce()
{
    static const SystemClock clock;
    static LinuxPowerManagement powerManagement;
    static LinuxBatteryController batteryController;
    static LinuxDisplayConfiguration displayConfiguration;
    static LinuxLidAngleSensor lidAngleSensor;
    static LinuxNetworkMonitor network;
    static LinuxThermalMonitor thermalMonitor;
    static LinuxSysctl sysctl;
    static LinuxMainBundle mainBundle;
    static LinuxLoginItem loginItem;
    static LinuxSystemPower systemPower;
    static LinuxProcessTable processes;
    static LinuxRunningApps runningApps;
    static LinuxPowerAssertions powerAssertions;
    static LinuxUserNotifications userNotifications;
    static LinuxSystemSounds systemSounds;
    static NoUrlSession urlSession;
    static LinuxWorkspace workspace;
    static LinuxKeyBag keyBag;
    static NoShortcuts shortcuts;
    static NoDock dock;
    static LinuxDesktopAppearance desktopAppearance;
    static NoStatusNotifier statusNotifier;
    // The entries go by position: a new service must take the same place here as in Host.
    static Host host{&clock,          &powerManagement, &batteryController, &displayConfiguration,
                     &lidAngleSensor, &network,         &thermalMonitor,    &sysctl,
                     &mainBundle,     &loginItem,       &systemPower,       &processes,
                     &runningApps,    &powerAssertions, &userNotifications, &systemSounds,
                     &urlSession,     &workspace,       &keyBag,            &shortcuts,
                     &dock,           &desktopAppearance, &statusNotifier};
    return host;
}

// A null replacement keeps the current service, so a caller fills in just the entries it wants to
// swap.
template <typename Service>
void replace(Service*& current, Service* replacement)
{
    if (replacement)
        current = replacement;
}

} // namespace

const Host& Host::current()
{
    return inForce();
}

// The earlier table is saved before the first entry changes.
ScopedHost::ScopedHost(const Host& replacements) : previous_(inForce())
{
    // Plain pointers are taken over, so the replacements must outlive the scope. A service without
    // a line here would silently stay as it was.
    Host& host = inForce();
    replace(host.clock, replacements.clock);
    replace(host.powerManagement, replacements.powerManagement);
    replace(host.batteryController, replacements.batteryController);
    replace(host.displayConfiguration, replacements.displayConfiguration);
    replace(host.lidAngleSensor, replacements.lidAngleSensor);
    replace(host.network, replacements.network);
    replace(host.thermalMonitor, replacements.thermalMonitor);
    replace(host.sysctl, replacements.sysctl);
    replace(host.mainBundle, replacements.mainBundle);
    replace(host.loginItem, replacements.loginItem);
    replace(host.systemPower, replacements.systemPower);
    replace(host.processes, replacements.processes);
    replace(host.runningApps, replacements.runningApps);
    replace(host.powerAssertions, replacements.powerAssertions);
    replace(host.userNotifications, replacements.userNotifications);
    replace(host.systemSounds, replacements.systemSounds);
    replace(host.urlSession, replacements.urlSession);
    replace(host.workspace, replacements.workspace);
    replace(host.keyBag, replacements.keyBag);
    replace(host.shortcuts, replacements.shortcuts);
    replace(host.dock, replacements.dock);
    replace(host.desktopAppearance, replacements.desktopAppearance);
    replace(host.statusNotifier, replacements.statusNotifier);
}

ScopedHost::~ScopedHost()
{
    // Puts back the table as a whole, so nested scopes must end innermost first; an outer one
    // ending early would also undo the inner one's replacements.
    inForce() = previous_;
}

} // namespace quorvello
