#pragma once

#include "core/Utf8.h"
#include "host/Host.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Fakes of the host services for tests that say more with a few values than with an emulated machine. Their
// values are public fields; their notifications arrive when the test sends them, on the test's thread.
namespace quorvello {

// Callbacks registered with a fake service.
template <typename... Args>
class FakeNotifications {
public:
    using Callback = std::function<void(Args...)>;

    std::unique_ptr<Registration> add(Callback callback)
    {
        return std::make_unique<Entry>(*this, std::move(callback));
    }
    // Calls every callback still registered.
    void send(const Args&... args) const
    {
        const auto snapshot = entries_;
        for (const Entry* entry : snapshot)
            if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end())
                entry->callback(args...);
    }
    std::size_t registered() const { return entries_.size(); }

private:
    struct Entry final : Registration {
        Entry(FakeNotifications& owner, Callback callback) : owner(owner), callback(std::move(callback))
        {
            owner.entries_.push_back(this);
        }
        ~Entry() override { std::erase(owner.entries_, this); }
        FakeNotifications& owner;
        Callback callback;
    };
    std::vector<const Entry*> entries_;
};

class FakePowerManagement final : public PowerManagement {
public:
    // The root domain's properties.
    Json properties = Json::object();
    bool registrationFails = false;
    FakeNotifications<> messages;

    std::optional<Json> rootDomain(std::string_view key) override
    {
        auto it = properties.find(key);
        return it == properties.end() ? std::nullopt : std::optional<Json>(*it);
    }
    std::unique_ptr<Registration> watchRootDomain(Loop&, std::function<void()> onMessage) override
    {
        return registrationFails ? nullptr : messages.add(std::move(onMessage));
    }
};

class FakeBatteryController final : public BatteryController {
public:
    // The controller's properties; nothing for a machine without a battery.
    std::optional<Json> controller;

    std::optional<Json> properties() override { return controller; }
};

class FakeDisplayConfiguration final : public DisplayConfiguration {
public:
    struct Switch {
        std::uint32_t id;
        bool on;
        bool operator==(const Switch&) const = default;
    };

    // Nothing: the list cannot be had.
    std::optional<std::vector<ListedDisplay>> online = std::vector<ListedDisplay>{};
    std::vector<ListedDisplay> onScreen;
    // What switching a display gives; nothing: the function is missing.
    std::optional<int> switchResult = success;
    // The switches asked for, in order.
    std::vector<Switch> switches;
    // What reading a brightness gives, for any display (nothing: missing or failing); a successful set changes it.
    std::optional<float> level;
    // What setting a brightness gives; nothing: the function is missing.
    std::optional<int> setResult = 0;
    // The brightness values asked for, in order.
    std::vector<float> levelsSet;
    std::optional<Json> session;
    // The online displays' notches.
    std::vector<std::optional<DisplayNotch>> notched;
    FakeNotifications<> displayChanges;

    std::optional<std::vector<ListedDisplay>> onlineDisplays() override { return online; }
    std::vector<std::optional<DisplayNotch>> notches() override { return notched; }
    std::vector<ListedDisplay> screens() override { return onScreen; }
    bool canSwitchDisplays() override { return switchResult.has_value(); }
    int switchDisplay(std::uint32_t id, bool on) override
    {
        if (!switchResult)
            return notImplemented;
        switches.push_back({id, on});
        return *switchResult;
    }
    std::optional<float> brightness(std::uint32_t) override { return level; }
    std::optional<int> setBrightness(std::uint32_t, float value) override
    {
        if (!setResult)
            return std::nullopt;
        levelsSet.push_back(value);
        if (*setResult == 0)
            level = value;
        return setResult;
    }
    std::optional<Json> currentSession() override { return session; }
    std::unique_ptr<Registration> watchDisplays(Loop&, std::function<void()> onChange) override
    {
        return displayChanges.add(std::move(onChange));
    }
};

class FakeKeyBag final : public KeyBag {
public:
    // What the grace-period function returns; nothing: it (or its framework) is missing, or it returns nothing.
    std::optional<Json> info;

    std::optional<Json> gracePeriodInfo() override { return info; }
};

class FakeLidAngleSensor final : public LidAngleSensor {
public:
    bool present = true;
    // What every read of feature report 1 gives; nothing: the read fails.
    std::optional<std::vector<std::uint8_t>> report;
    int reads = 0;

    std::unique_ptr<Device> open() override { return present ? std::make_unique<FakeDevice>(*this) : nullptr; }

private:
    struct FakeDevice final : Device {
        explicit FakeDevice(FakeLidAngleSensor& sensor) : sensor(sensor) {}
        std::optional<std::vector<std::uint8_t>> featureReport(std::uint8_t reportId, std::size_t length) override
        {
            ++sensor.reads;
            if (reportId != 1 || !sensor.report)
                return std::nullopt;
            auto bytes = *sensor.report;
            bytes.resize(std::min(bytes.size(), length));
            return bytes;
        }
        FakeLidAngleSensor& sensor;
    };
};

class FakeNetworkMonitor final : public NetworkMonitor {
public:
    // Nothing: the list cannot be read.
    std::optional<std::vector<InterfaceAddress>> addresses = std::vector<InterfaceAddress>{};
    FakeNotifications<NetworkPath> paths;

    std::unique_ptr<Registration> monitorPath(Loop&, std::function<void(const NetworkPath&)> onUpdate) override
    {
        return paths.add(std::move(onUpdate));
    }
    std::optional<std::vector<InterfaceAddress>> ipv4Addresses() override { return addresses; }
};

class FakeThermalMonitor final : public ThermalMonitor {
public:
    ThermalState state = ThermalState::nominal;
    bool registrationFails = false;
    FakeNotifications<> changes;

    ThermalState thermalState() override { return state; }
    std::unique_ptr<Registration> watchThermalState(Loop&, std::function<void()> onChange) override
    {
        return registrationFails ? nullptr : changes.add(std::move(onChange));
    }
};

class FakeSysctl final : public Sysctl {
public:
    std::optional<double> wakeSeconds;

    std::optional<double> wakeTime() override { return wakeSeconds; }
};

class FakeSystemPower final : public SystemPower {
public:
    bool registrationFails = false;
    FakeNotifications<> willSleep, didWake, poweredOn;

    std::unique_ptr<Registration> watchWorkspace(Loop&, std::function<void()> onWillSleep,
                                                 std::function<void()> onDidWake) override
    {
        return std::make_unique<Both>(willSleep.add(std::move(onWillSleep)), didWake.add(std::move(onDidWake)));
    }
    std::unique_ptr<Registration> registerForSystemPower(Loop&, std::function<void()> onPoweredOn) override
    {
        return registrationFails ? nullptr : poweredOn.add(std::move(onPoweredOn));
    }

private:
    struct Both final : Registration {
        Both(std::unique_ptr<Registration> first, std::unique_ptr<Registration> second)
            : first(std::move(first)), second(std::move(second))
        {
        }
        std::unique_ptr<Registration> first, second;
    };
};

class FakeMainBundle final : public MainBundle {
public:
    std::optional<std::string> executable;

    std::optional<std::string> executablePath() override { return executable; }
};

// A process table of the test's own: the processes are the entries of `processes`, in pid order. A process's mark
// in the listing is its start time, so a process put in place of another under its pid has another start; its image
// is made from its path.
class FakeProcessTable final : public ProcessTable {
public:
    struct Process {
        pid_t parent = 1;
        std::uint64_t start = 0;
        std::string name;
        std::optional<std::string> path;
        std::vector<std::string> arguments;
        std::optional<std::string> workingDirectory;
        bool stopped = false;
        bool kernel = false;
        // Nanoseconds and nanojoules; nothing: the counters cannot be read.
        std::optional<std::uint64_t> cpu = 0;
        std::uint64_t energy = 0;
    };
    std::map<pid_t, Process> processes;
    // The table's mark (ProcessTable::tableMark), which the test changes along with `processes`.
    std::uint64_t mark = 0;
    // Whether its watch tells what came and went (comparing the processes with those it told of), as a table that
    // follows each process's end and the pids given out; else the watch follows the mark (ProcessTable::watch). A pid
    // another process took over is told only by a listing, as where the pids came round.
    bool followed = true;
    // How often a watch looked.
    int looks = 0;
    Time booted;
    // How often the table was listed, and how often a process's facts, its executable's path, its arguments and
    // its counters were read (each process of a `usage` call once).
    int listings = 0;
    int infoReads = 0;
    int pathReads = 0;
    int argumentReads = 0;
    int usageReads = 0;
    int countersRead = 0;

    std::vector<pid_t> pids() override
    {
        std::vector<pid_t> all;
        for (const auto& [pid, process] : processes)
            all.push_back(pid);
        return all;
    }
    std::vector<Entry> listing() override
    {
        ++listings;
        return entries();
    }
    std::uint64_t tableMark() override { return mark; }
    std::optional<Info> info(pid_t pid) override
    {
        ++infoReads;
        const Process* process = find(pid);
        if (!process)
            return std::nullopt;
        return Info{pid, process->parent, process->start, process->name, process->stopped, false, process->kernel};
    }
    std::optional<std::string> path(pid_t pid) override
    {
        ++pathReads;
        const Process* process = find(pid);
        return process ? process->path : std::nullopt;
    }
    std::vector<std::string> arguments(pid_t pid) override
    {
        ++argumentReads;
        const Process* process = find(pid);
        return process ? process->arguments : std::vector<std::string>{};
    }
    std::optional<std::string> workingDirectory(pid_t pid) override
    {
        const Process* process = find(pid);
        return process ? process->workingDirectory : std::nullopt;
    }
    std::vector<Usage> usage(std::span<const pid_t> pids) override
    {
        ++usageReads;
        countersRead += static_cast<int>(pids.size());
        std::vector<Usage> found;
        for (const pid_t pid : pids)
            if (const Process* process = find(pid); process && process->cpu)
                found.push_back({pid, process->start, *process->cpu, process->energy,
                                 std::hash<std::optional<std::string>>{}(process->path)});
        return found;
    }
    Time bootTime() override { return booted; }
    std::unique_ptr<Watch> watch() override
    {
        return followed ? std::make_unique<Following>(*this) : ProcessTable::watch();
    }

private:
    class Following final : public Watch {
    public:
        explicit Following(FakeProcessTable& table) : table_(table) {}
        std::vector<Entry> listing() override
        {
            auto listed = table_.listing();
            told_ = listed;
            return listed;
        }
        std::optional<Changes> look() override
        {
            ++table_.looks;
            Changes changes;
            const auto now = table_.entries();
            for (const Entry& entry : now) {
                const auto before = std::ranges::find(told_, entry.pid, &Entry::pid);
                if (before != told_.end() && before->mark != entry.mark)
                    return std::nullopt;
                if (before == told_.end())
                    changes.started.push_back(entry);
            }
            for (const Entry& entry : told_)
                if (std::ranges::find(now, entry.pid, &Entry::pid) == now.end())
                    changes.ended.push_back(entry.pid);
            told_ = now;
            return changes;
        }

    private:
        FakeProcessTable& table_;
        std::vector<Entry> told_;
    };

    // The processes with their start times as marks, in the order of their pids.
    std::vector<Entry> entries() const
    {
        std::vector<Entry> all;
        for (const auto& [pid, process] : processes)
            all.push_back({pid, process.start});
        return all;
    }
    const Process* find(pid_t pid) const
    {
        auto it = processes.find(pid);
        return it == processes.end() ? nullptr : &it->second;
    }
};

// Running applications of the test's own, in the order of `apps`.
class FakeRunningApps final : public RunningApps {
public:
    std::vector<App> apps;

    std::vector<App> list() override { return apps; }
};

class FakePowerAssertions final : public PowerAssertions {
public:
    struct Held {
        std::string type;
        int level = 0;
        std::string name;
        bool operator==(const Held&) const = default;
    };

    // What the query gives; nothing: it fails.
    std::optional<Json> assertions = Json::object();
    // This process's own assertions by id, and whether creating one is refused.
    std::map<std::uint32_t, Held> held;
    bool refuse = false;

    std::optional<Json> byProcess() override { return assertions; }
    std::optional<std::uint32_t> create(const std::string& type, int level, const std::string& name) override
    {
        if (refuse)
            return std::nullopt;
        held.emplace(nextId_, Held{type, level, name});
        return nextId_++;
    }
    bool release(std::uint32_t id) override { return held.erase(id) > 0; }

private:
    std::uint32_t nextId_ = 1;
};

// A notification center that shows what is added, in `shown`, while `granted`.
class FakeUserNotifications final : public UserNotifications {
public:
    bool granted = true;
    int authorizationRequests = 0;
    std::vector<NotificationContent> shown;

    bool requestAuthorization() override
    {
        ++authorizationRequests;
        return granted;
    }
    void add(const NotificationContent& content) override { shown.push_back(content); }
};

// The sounds of `available`; what played is in `played`, in order.
class FakeSystemSounds final : public SystemSounds {
public:
    std::set<std::string, std::less<>> available = {"Glass", "Tink"};
    std::vector<std::string> played;

    bool play(std::string_view name) override
    {
        if (!available.contains(name))
            return false;
        played.emplace_back(name);
        return true;
    }
};

// The desktop's settings service: while it `runs`, a question is answered at once with what it `says`. `start`
// starts it, and `notice` has it announce a value.
class FakeDesktopAppearance final : public DesktopAppearance {
public:
    bool runs = false;
    std::optional<ColourScheme> says = ColourScheme::unstated;
    // The service cannot be reached: nothing listens.
    bool unreachable = false;

    void start()
    {
        runs = true;
        starts_.send();
    }
    void notice(std::optional<ColourScheme> value) { notices_.send(value); }

    std::unique_ptr<Listening> listen(Loop&, std::function<void()> started, Heard heard) override
    {
        if (unreachable)
            return nullptr;
        return std::make_unique<Listener>(*this, std::move(started), std::move(heard));
    }

private:
    struct Listener final : Listening {
        Listener(FakeDesktopAppearance& service, std::function<void()> started, const Heard& heard)
            : service(service), heard(heard), starts(service.starts_.add(std::move(started))),
              notices(service.notices_.add(heard))
        {
        }
        void ask() override
        {
            if (service.runs)
                heard(service.says);
        }
        FakeDesktopAppearance& service;
        Heard heard;
        std::unique_ptr<Registration> starts, notices;
    };
    FakeNotifications<> starts_;
    FakeNotifications<std::optional<ColourScheme>> notices_;
};

// The Dock of a test: the answers the app gave it, in `answers` while served, and the policies it was given, in order.
class FakeDock final : public Dock {
public:
    std::optional<Answers> answers;
    std::vector<RunningApps::ActivationPolicy> policies;

    std::unique_ptr<Registration> serve(Loop&, Answers given) override
    {
        answers = std::move(given);
        struct Served final : Registration {
            explicit Served(FakeDock& dock) : dock(dock) {}
            ~Served() override { dock.answers.reset(); }
            FakeDock& dock;
        };
        return std::make_unique<Served>(*this);
    }
    bool setActivationPolicy(RunningApps::ActivationPolicy policy) override
    {
        policies.push_back(policy);
        return true;
    }
};

// Keeps every request it is sent, whose transfer ends when the test answers it; streams apart, which the test feeds.
class FakeUrlSession final : public UrlSession {
public:
    struct Sent {
        UrlRequest request;
        std::shared_ptr<UrlTransfer> transfer;
    };
    std::vector<Sent> sent;
    std::vector<Sent> streams;

    UrlTask send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion) override
    {
        auto transfer = std::make_shared<UrlTransfer>(loop, std::move(completion));
        sent.push_back({std::move(request), transfer});
        return UrlTask(transfer);
    }
    UrlTask stream(UrlRequest request, Loop& loop, UrlStreamHandler handler) override
    {
        auto transfer = std::make_shared<UrlTransfer>(loop, std::move(handler));
        streams.push_back({std::move(request), transfer});
        return UrlTask(transfer);
    }
    // Ends the n-th transfer sent with this outcome; its completion runs at the loop's next turn.
    void answer(std::size_t n, UrlOutcome outcome) { sent.at(n).transfer->finish(std::move(outcome)); }
};

// Installed applications and paths by their system names: `bundles` holds every path that exists, each with the
// name the file manager shows and its bundle identifier.
class FakeWorkspace final : public Workspace {
public:
    struct Bundle {
        std::string displayName;
        std::optional<std::string> identifier;
    };
    std::map<std::string, Bundle> bundles;
    // The icon file of each bundle that names one, by path.
    std::map<std::string, std::string> icons;

    std::optional<std::string> applicationFor(std::string_view bundleIdentifier) override
    {
        for (const auto& [path, bundle] : bundles) {
            if (bundle.identifier && Utf8::lowercased(*bundle.identifier) == Utf8::lowercased(bundleIdentifier))
                return path;
        }
        return std::nullopt;
    }
    bool exists(const std::string& path) override { return bundles.contains(path); }
    std::string displayName(const std::string& path) override
    {
        const auto found = bundles.find(path);
        return found == bundles.end() ? path : found->second.displayName;
    }
    std::optional<std::string> bundleIdentifier(const std::string& path) override
    {
        const auto found = bundles.find(path);
        return found == bundles.end() ? std::nullopt : found->second.identifier;
    }
    std::optional<std::string> iconFile(const std::string& path) override
    {
        const auto found = icons.find(path);
        return found == icons.end() ? std::nullopt : std::optional(found->second);
    }
    // The addresses opened and the files shown, in order; what both answer.
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
    bool answers = true;
    bool openURL(const std::string& url) override
    {
        opened.push_back(url);
        return answers;
    }
    bool reveal(const std::string& path) override
    {
        revealed.push_back(path);
        return answers;
    }
};

// The system's Shortcuts: what the app registered is in `registered`; `run` hands a run to the app while it serves,
// on the test's thread, as the system would.
class FakeShortcuts final : public Shortcuts {
public:
    std::optional<Catalog> registered;

    bool registerActions(const Catalog& catalog) override
    {
        registered = catalog;
        return true;
    }
    std::unique_ptr<Registration> serve(Loop&, Perform perform) override
    {
        return std::make_unique<Serving>(*this, std::move(perform));
    }
    // The app's answer; nothing when no app serves or it has no such action.
    std::optional<Answer> run(const Run& run) const { return perform_ ? perform_(run) : std::nullopt; }
    bool serving() const { return static_cast<bool>(perform_); }

private:
    struct Serving final : Registration {
        Serving(FakeShortcuts& system, Perform perform) : system(system) { system.perform_ = std::move(perform); }
        ~Serving() override { system.perform_ = nullptr; }
        FakeShortcuts& system;
    };
    Perform perform_;
};

} // namespace quorvello
