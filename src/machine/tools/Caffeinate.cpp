// caffeinate: holds power assertions in the machine's state while it runs: for a utility it runs (until that
// ends), for another process (-w, until that ends), for a time (-t) or until it is stopped by a signal.
// -d, -i, -m, -s and -u choose the assertions (-i when none is given); -u declares user activity, which wakes the
// displays, and lasts 5 seconds unless -t says otherwise.
#include "core/Numbers.h"
#include "core/PollLoop.h"
#include "core/UniqueFd.h"
#include "machine/Assertions.h"
#include "machine/Spawn.h"
#include "machine/tools/StandIns.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <map>

namespace quorvello::StandIns {

namespace {

const std::map<char, const char*>& assertionTypes()
{
    static const std::map<char, const char*> types = {
        {'d', "PreventUserIdleDisplaySleep"}, {'i', "PreventUserIdleSystemSleep"}, {'m', "PreventDiskIdle"},
        {'s', "PreventSystemSleep"},          {'u', "UserIsActive"},
    };
    return types;
}

struct Request {
    std::string flags;
    std::optional<long long> timeout;
    std::optional<pid_t> waitFor;
    std::vector<std::string> utility;
};

std::optional<Request> parse(const std::vector<std::string>& args)
{
    Request request;
    std::size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& arg = args[i];
        if (arg == "-t" || arg == "-w") {
            auto value = i + 1 < args.size() ? Numbers::parseInteger(args[++i]) : std::nullopt;
            if (!value || *value < 1)
                return std::nullopt;
            if (arg == "-t")
                request.timeout = *value;
            else
                request.waitFor = static_cast<pid_t>(*value);
            continue;
        }
        for (char flag : arg.substr(1)) {
            if (!assertionTypes().contains(flag))
                return std::nullopt;
            request.flags += flag;
        }
    }
    request.utility.assign(args.begin() + static_cast<long>(i), args.end());
    if (request.flags.empty())
        request.flags = "i";
    if (request.flags.find('u') != std::string::npos && !request.timeout)
        request.timeout = 5;
    return request;
}

// Watches the process behind a pid descriptor and ends the loop when it ends.
ScopedTask endWith(PollLoop& loop, const UniqueFd& process)
{
    if (!process)
        return {};
    return loop.watch(process.get(), [&loop] { loop.quit(); });
}

} // namespace

int caffeinate(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    auto request = parse(invocation.args);
    if (!request)
        return fail(invocation, "usage: caffeinate [-disu] [-t <seconds>] [-w <pid>] [<utility> [<argument> ...]]");
    if (auto status = knobFailure(invocation, *current, "caffeinate", "caffeinate"))
        return *status;

    // Signals end the wait through the loop, so the assertions are always given back.
    sigset_t stopping;
    sigemptyset(&stopping);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopping, signal);
    ::sigprocmask(SIG_BLOCK, &stopping, nullptr);
    UniqueFd signals(::signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK));

    std::vector<std::uint32_t> held;
    bool created = true;
    int status = change(invocation, [&](MachineState& state) {
        held.clear();
        created = true;
        for (char flag : request->flags) {
            Assertions::Request assertion;
            assertion.pid = ::getpid();
            assertion.type = assertionTypes().at(flag);
            assertion.name = "caffeinate command-line tool";
            assertion.processName = "caffeinate";
            auto id = Assertions::create(state, assertion, std::chrono::system_clock::now());
            created = created && id.has_value();
            if (id)
                held.push_back(*id);
        }
        if (created && request->flags.find('u') != std::string::npos)
            state.setDisplaysAsleep(false);
    });
    if (status != 0)
        return status;
    if (!created) {
        change(invocation, [&](MachineState& state) {
            for (auto id : held)
                Assertions::release(state, id);
        });
        return fail(invocation, "Failed to create the power assertion");
    }

    PollLoop loop;
    ScopedTask onSignal = loop.watch(signals.get(), [&loop] { loop.quit(); });
    std::optional<pid_t> utility;
    UniqueFd utilityExit, watchedExit;
    if (!request->utility.empty()) {
        utility = Spawn::start(request->utility[0], request->utility, {.inheritStreams = true});
        if (!utility)
            status = fail(invocation, request->utility[0] + ": cannot be started");
        else
            utilityExit = Spawn::exitDescriptor(*utility);
    }
    if (request->waitFor)
        watchedExit = Spawn::exitDescriptor(*request->waitFor);
    ScopedTask onUtility = endWith(loop, utilityExit);
    ScopedTask onWatched = endWith(loop, watchedExit);
    if (request->timeout)
        loop.after(std::chrono::seconds(*request->timeout), [&loop] { loop.quit(); });
    // With nothing to wait for it waits for a signal; a process to wait for that is already gone ends it at once.
    const bool nothingGiven = request->utility.empty() && !request->waitFor && !request->timeout;
    if (status == 0 && (utilityExit || watchedExit || request->timeout || nothingGiven))
        loop.run();
    if (utility)
        if (auto ended = Spawn::poll(*utility))
            status = *ended;

    change(invocation, [&](MachineState& state) {
        for (auto id : held)
            Assertions::release(state, id);
    });
    return status;
}

} // namespace quorvello::StandIns
