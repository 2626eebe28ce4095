// The commands that keep running: following the machine's events, and its launchd.
#include "core/PollLoop.h"
#include "core/UniqueFd.h"
#include "machine/Clockwork.h"
#include "machine/Launchd.h"
#include "machine/MachineEvents.h"
#include "machine/MachineWatcher.h"
#include "machine/control/Control.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <iostream>

namespace quorvello::Control {

namespace {

// Ends the loop on an interrupt or a termination signal.
class StopOnSignal {
public:
    explicit StopOnSignal(PollLoop& loop)
    {
        sigset_t stopping;
        sigemptyset(&stopping);
        sigaddset(&stopping, SIGINT);
        sigaddset(&stopping, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &stopping, nullptr);
        // A signalfd reports only signals that are blocked. Left unblocked, SIGINT or SIGTERM
        // would take its default action and end the process before the loop could return.
        signals_ = UniqueFd(::signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK));
        watch_ = loop.watch(signals_.get(), [&loop] { loop.quit(); });
    }

private:
    UniqueFd signals_;
    // Declared after signals_, so it is destroyed first and the watch ends while its descriptor is
    // still open.
    ScopedTask watch_;
};

} // namespace

int events(const Machine& machine, const Args& args)
{
    if (!args.empty())
        return usage("events");
    PollLoop loop;
    StopOnSignal stop(loop);
    auto watcher = MachineWatcher::start(machine, loop, [](const MachineState& before, const MachineState& after) {
        for (const auto& event : MachineEvents::between(before, after))
            std::cout << event.text << "\n";
        // One flush for the whole batch of events, so a reader on a pipe sees a change at once and
        // not when the buffer fills.
        std::cout << std::flush;
    });
    if (!watcher)
        return failed("cannot watch " + machine.folder());
    loop.run();
    return 0;
}

int launchd(const Machine& machine, const Args& args)
{
    const SystemClock clock;
    // A single pass prints its result and returns before any loop or signal handling is set up.
    if (args == Args{"--once"}) {
        std::cout << Launchd::runOnce(machine, clock) << "\n";
        return 0;
    }
    if (!args.empty())
        return usage("launchd");
    PollLoop loop;
    StopOnSignal stop(loop);
    Launchd jobs(machine, clock, loop);
    Clockwork clockwork(machine, clock, loop);
    // The clockwork isn't started when the jobs fail to start. Both are declared after the loop
    // they use, so they are destroyed before it.
    if (!jobs.start() || !clockwork.start())
        return failed("cannot watch " + machine.folder());
    loop.run();
    return 0;
}

} // namespace quorvello::Control
