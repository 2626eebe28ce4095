#include "hostlinux/LinuxServices.h"

#include "host/AppBundle.h"
#include "host/Host.h"
#include "host/ProcFs.h"
#include "machine/MachineShortcuts.h"
#include "machine/MachineWatcher.h"

#include <unistd.h>

#include <filesystem>

namespace quorvello {

namespace {

using MachineShortcuts::Process;

// The name the system gives this app: its bundle's, else its executable's.
std::string appName()
{
    const auto executable = Host::current().mainBundle->executablePath();
    if (!executable)
        return std::string();
    if (const auto bundle = outermostBundle(*executable))
        return AppBundle::names(*bundle).name;
    return std::filesystem::path(*executable).filename().string();
}

std::optional<Process> self()
{
    const pid_t pid = ::getpid();
    const auto start = ProcFs::startTime(pid);
    return start ? std::optional<Process>(Process{pid, *start}) : std::nullopt;
}

// This process serving the app's runs: it takes each waiting run under the machine's lock, so that it is performed
// once, performs it with the lock released (an action may change the machine itself), and records the answer.
class Server final : public Registration {
public:
    Server(Machine machine, Process process, Shortcuts::Perform perform)
        : machine_(std::move(machine)), process_(process), perform_(std::move(perform))
    {
    }
    ~Server() override
    {
        machine_.update([this](MachineState& state) {
            MachineShortcuts::stopServing(state, MainBundle::identifier, process_);
        });
    }

    bool start(Loop& loop)
    {
        watcher_ = MachineWatcher::start(machine_, loop, [this](const MachineState&, const MachineState& after) {
            takeWaiting(after);
        });
        if (!watcher_)
            return false;
        const auto state = machine_.update(
            [this](MachineState& state) { MachineShortcuts::serve(state, MainBundle::identifier, process_); });
        if (!state)
            return false;
        // Runs handed over before this process served, such as the one it was launched for.
        loop.post([this, state = *state, alive = std::weak_ptr(lifetime_)] {
            if (alive.lock())
                takeWaiting(state);
        });
        return true;
    }

private:
    void takeWaiting(const MachineState& state)
    {
        for (const auto& waiting : MachineShortcuts::waiting(state, MainBundle::identifier)) {
            bool taken = false;
            machine_.update([&](MachineState& now) { taken = MachineShortcuts::take(now, waiting.id, process_); });
            if (!taken)
                continue;
            const auto answer = perform_(waiting.run);
            machine_.update([&](MachineState& now) { MachineShortcuts::answer(now, waiting.id, answer); });
        }
    }

    Machine machine_;
    Process process_;
    Shortcuts::Perform perform_;
    std::unique_ptr<MachineWatcher> watcher_;
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>();
};

} // namespace

bool LinuxShortcuts::registerActions(const Catalog& catalog)
{
    const Machine machine = Machine::current();
    if (!machine.exists())
        return false;
    const MachineShortcuts::App app{
        .bundleId = std::string(MainBundle::identifier), .name = appName(), .catalog = catalog};
    return machine.update([&](MachineState& state) { MachineShortcuts::registerApp(state, app); }).has_value();
}

std::unique_ptr<Registration> LinuxShortcuts::serve(Loop& loop, Perform perform)
{
    const Machine machine = Machine::current();
    const auto process = self();
    if (!machine.exists() || !process)
        return nullptr;
    auto server = std::make_unique<Server>(machine, *process, std::move(perform));
    if (!server->start(loop))
        return nullptr;
    return server;
}

} // namespace quorvello
