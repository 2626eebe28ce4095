#pragma once

#include "host/BatteryController.h"
#include "host/DesktopAppearance.h"
#include "host/DescriptorLimit.h"
#include "host/DisplayConfiguration.h"
#include "host/KeyBag.h"
#include "host/LidAngleSensor.h"
#include "host/LoginItem.h"
#include "host/MainBundle.h"
#include "host/NetworkMonitor.h"
#include "host/PowerAssertions.h"
#include "host/PowerManagement.h"
#include "host/ProcessFiles.h"
#include "host/ProcessTable.h"
#include "host/RunningApps.h"
#include "host/Shortcuts.h"
#include "host/Sysctl.h"
#include "host/SystemPower.h"
#include "host/Dock.h"
#include "host/StatusNotifier.h"
#include "host/SystemSounds.h"
#include "host/ThermalMonitor.h"
#include "host/UserNotifications.h"
#include "host/Workspace.h"

// The Linux implementations of the host services. Linux has no power manager, battery controller, display
// configuration, key bag, lid-angle sensor, thermal state, system sleep, wake time, power assertions or running
// applications of a Mac: those read the emulated machine named by QUORVELLO_ROOT (docs/emulated-machine.md) through
// the process's StateCache, which reads its state file again only after it changed, and have nothing when there is
// none. The network is Linux's own.
namespace quorvello {

class LinuxPowerManagement final : public PowerManagement {
public:
    std::optional<Json> rootDomain(std::string_view key) override;
    // One message for every change of the machine that alters the root domain's properties, through the machine's
    // change watcher; refused while the machine's knob "lidWatcher.register" is set.
    std::unique_ptr<Registration> watchRootDomain(Loop& loop, std::function<void()> onMessage) override;
};

class LinuxBatteryController final : public BatteryController {
public:
    std::optional<Json> properties() override;
};

// The machine's displays and session. Its knobs "display.configure", "brightness.get" and "brightness.set" make
// the functions fail, or be missing.
class LinuxDisplayConfiguration final : public DisplayConfiguration {
public:
    std::optional<std::vector<ListedDisplay>> onlineDisplays() override;
    std::vector<std::optional<DisplayNotch>> notches() override;
    std::vector<ListedDisplay> screens() override;
    bool canSwitchDisplays() override;
    int switchDisplay(std::uint32_t id, bool on) override;
    std::optional<float> brightness(std::uint32_t id) override;
    std::optional<int> setBrightness(std::uint32_t id, float value) override;
    std::optional<Json> currentSession() override;
    std::unique_ptr<Registration> watchDisplays(Loop& loop, std::function<void()> onChange) override;
};

// The machine's "mobileKeyBag": nothing while it is null (the function returns nothing) or missing (the framework
// is), and without a machine.
class LinuxKeyBag final : public KeyBag {
public:
    std::optional<Json> gracePeriodInfo() override;
};

// The machine going to sleep and waking up, as its state shows it; the registration for system power
// notifications is refused while the machine's knob "powerEvents.register" is set.
class LinuxSystemPower final : public SystemPower {
public:
    std::unique_ptr<Registration> watchWorkspace(Loop& loop, std::function<void()> willSleep,
                                                 std::function<void()> didWake) override;
    std::unique_ptr<Registration> registerForSystemPower(Loop& loop, std::function<void()> onPoweredOn) override;
};

// The machine's "thermalState"; "nominal" without a machine, as for a word it does not know. A notice for every
// change of the machine that alters it.
class LinuxThermalMonitor final : public ThermalMonitor {
public:
    ThermalState thermalState() override;
    std::unique_ptr<Registration> watchThermalState(Loop& loop, std::function<void()> onChange) override;
};

// The time of the last wake is the emulated machine's.
class LinuxSysctl final : public Sysctl {
public:
    std::optional<double> wakeTime() override;
};

// The machine's "lidSensor": present while the record is, its feature report 1 the record's bytes; the knobs
// "lidSensor.open" and "lidSensor.read" make opening and reading fail.
class LinuxLidAngleSensor final : public LidAngleSensor {
public:
    std::unique_ptr<Device> open() override;
};

// The emulated machine's Dock: the app's policy is its record among the machine's running applications, and
// `quorvello-machine dock` reaches the app over the session bus (machine/DockLink.h).
class LinuxDock final : public Dock {
public:
    std::unique_ptr<Registration> serve(Loop& loop, Answers answers) override;
    bool setActivationPolicy(RunningApps::ActivationPolicy policy) override;
};

// The desktop's tray over the session bus: the item is an object of the kind panels look for, on a connection of its
// own, registered with each watcher that runs.
class LinuxStatusNotifier final : public StatusNotifier {
public:
    std::unique_ptr<Item> offer(Loop& loop, Texts texts, Calls calls) override;
};

// The emulated machine's sounds: a sound exists while its file "<name>.aiff" lies in the machine's
// /System/Library/Sounds, and playing it records it in the machine's "soundsPlayed". None without a machine.
class LinuxSystemSounds final : public SystemSounds {
public:
    bool play(std::string_view name) override;
};

// The emulated machine's Shortcuts ("shortcuts" of its state): the app's actions are registered under this app's
// bundle identifier and named as its bundle names it, and runs are handed over through the state, each taken once
// by the process that serves. Nothing without a machine.
class LinuxShortcuts final : public Shortcuts {
public:
    bool registerActions(const Catalog& catalog) override;
    std::unique_ptr<Registration> serve(Loop& loop, Perform perform) override;
};

// The desktop's notification server (org.freedesktop.Notifications on the session bus), which needs no permission.
// Notifications are shown one at a time, in the order added, on a thread of their own. One that no server shows (no
// session bus, no server, an error) is written to standard error instead, "Quorvello: <title>: <body>" with its
// control characters escaped.
class LinuxUserNotifications final : public UserNotifications {
public:
    bool requestAuthorization() override { return true; }
    void add(const NotificationContent& content) override;

    // Shows the notification now and waits for the server's answer: whether it shows. A server that renders markup
    // in bodies gets the body escaped, so that it shows as written.
    static bool show(const NotificationContent& content);
};

// The executable of /proc/self/exe.
class LinuxMainBundle final : public MainBundle {
public:
    std::optional<std::string> executablePath() override;
};

// An XDG autostart entry, "com.zelmorand.Quorvello.desktop" in the autostart folder of the user's configuration
// ($XDG_CONFIG_HOME, else ~/.config), that starts the main bundle's executable. It counts as enabled while it starts
// this very executable and is neither hidden nor switched off by the desktop.
class LinuxLoginItem final : public LoginItem {
public:
    bool enabled() override;
    bool setEnabled(bool on) override;
};

// The processes of /proc (ProcFs). A process's energy is the emulated machine's counter when the machine defines one
// for that pid and start time, else an estimate: its CPU time at the machine's watts per fully busy core (2.5 W
// without a machine). One `usage` call reads the machine once. The files read again and again are kept open
// (ProcessFiles), as many as two thirds of what the limit of descriptors spares beside the process's own work
// (DescriptorLimit::spare); a listing lets go of those of ended processes. A watch (ProcessWatch) follows the
// processes' ends through a descriptor each, as many as the last third, and shares the spare again as the limit moves.
class LinuxProcessTable final : public ProcessTable {
public:
    std::vector<pid_t> pids() override;
    std::vector<Entry> listing() override;
    std::uint64_t tableMark() override;
    std::optional<Info> info(pid_t pid) override;
    std::optional<std::string> path(pid_t pid) override;
    std::vector<std::string> arguments(pid_t pid) override;
    std::optional<std::string> workingDirectory(pid_t pid) override;
    std::vector<Usage> usage(std::span<const pid_t> pids) override;
    Time bootTime() override;
    std::string bootRecordUnkept() override;
    std::string keepBootRecord() override;
    std::unique_ptr<Watch> watch() override;

private:
    ProcessFiles files_{ProcessFiles::share(DescriptorLimit::spare())};
    SystemSteadyClock clock_;
};

// The machine's running applications ("runningApps"); none without a machine.
class LinuxRunningApps final : public RunningApps {
public:
    std::vector<App> list() override;
};

// The applications installed in the machine's application folders (Workspace::applicationFolders), the bundles
// directly in each, searched by folder and then by name; paths as this computer's file system has them, named by
// their last component. Info.plist is read by AppBundle. Linux has no System Settings: the machine plays it, and a
// pane opened is recorded there as shown; other addresses go to `xdg-open` (found in PATH), and files are shown by
// the freedesktop file manager (org.freedesktop.FileManager1's ShowItems on the session bus).
class LinuxWorkspace final : public Workspace {
public:
    std::optional<std::string> applicationFor(std::string_view bundleIdentifier) override;
    bool exists(const std::string& path) override;
    std::string displayName(const std::string& path) override;
    std::optional<std::string> bundleIdentifier(const std::string& path) override;
    std::optional<std::string> iconFile(const std::string& path) override;
    bool openURL(const std::string& url) override;
    bool reveal(const std::string& path) override;
};

// The machine's power assertions of running holders; the query fails without a machine and while the machine's
// knob "assertion.query" is set. This process's own are recorded with its start time, so that they end with it;
// creating one fails without a machine and while the knob "assertion.create" is set.
class LinuxPowerAssertions final : public PowerAssertions {
public:
    std::optional<Json> byProcess() override;
    std::optional<std::uint32_t> create(const std::string& type, int level, const std::string& name) override;
    bool release(std::uint32_t id) override;
};

// The desktop portal's settings on the session bus (the "color-scheme" of "org.freedesktop.appearance"), which the
// toolkits and programs of every desktop read alike, over a connection of each listener's own. A portal that does not
// run is not started by a question: a desktop that has one runs it, or starts it later on its own (on demand, or
// after a program that starts at login), which the bus tells as the portal's name gets an owner. Nothing waits for
// the portal: its answers and notices are taken as they arrive on the loop.
class LinuxDesktopAppearance final : public DesktopAppearance {
public:
    std::unique_ptr<Listening> listen(Loop& loop, std::function<void()> started, Heard heard) override;
};

// The path is satisfied while a default route is in force (netlink, RTM_GETROUTE); Linux marks no path as
// expensive. Addresses come from getifaddrs.
class LinuxNetworkMonitor final : public NetworkMonitor {
public:
    std::unique_ptr<Registration> monitorPath(Loop& loop, std::function<void(const NetworkPath&)> onUpdate) override;
    std::optional<std::vector<InterfaceAddress>> ipv4Addresses() override;
};

} // namespace quorvello
