/*
 * Starts due jobs, follows their processes and writes each start and end into the job's record.
 * schedule() is the centre: it launches what is due and sets one timer for the earliest job that
 * is not, and it runs again on a watcher callback, on the timer and after a job has ended. A job
 * in running_ is passed over until finished() removes it.
 */
#include "machine/Launchd.h"

#include "machine/Spawn.h"


#include <chrono>

namespace quorvello {

namespace {

// launchd's status for a job whose program cannot be started (EX_CONFIG).
constexpr int notStarted = 78;

// Starts the job and records the start; its pid, or nothing when it could not be started (recorded as ended).
std::optional<pid_t> startJob(const Machine& machine, const LaunchJobs::Job& job, Time now)
{
    Spawn::Options options;
    if (!job.standardOutPath.empty())
        options.out = job.standardOutPath;
    if (!job.standardErrorPath.empty())
        options.err = job.standardErrorPath;
    auto pid = job.arguments.empty() ? std::nullopt : Spawn::start(job.arguments.front(), job.arguments, options);
    machine.update([&](MachineState& state) {
        auto current = LaunchJobs::find(state, job.target());
        // The job may have been unloaded or loaded again meanwhile. The load time tells one load
        // from another, so an old run does not write into a new record.
        if (!current || current->loadedAt != job.loadedAt)
            return;
        current->lastRun = unixSeconds(now);
        current->pid = pid;
        if (!pid) {
            current->lastExitStatus = notStarted;
            // A run is counted when it ends. This one ends here, since recordEnd() is not called
            // for a job that did not start.
            ++current->runs;
        }
        LaunchJobs::store(state, *current);
    });
    return pid;
}

void recordEnd(const Machine& machine, const std::string& target, double loadedAt, int status)
{
    machine.update([&](MachineState& state) {
        auto current = LaunchJobs::find(state, target);
        if (!current || current->loadedAt != loadedAt)
            return;
        current->lastExitStatus = status;
        current->pid.reset();
        ++current->runs;
        LaunchJobs::store(state, *current);
    });
}

} // namespace

Launchd::Launchd(Machine machine, const Clock& clock, Loop& loop)
    : machine_(std::move(machine)), clock_(clock), loop_(loop)
{
}

bool Launchd::start()
{
    watcher_ = MachineWatcher::start(machine_, loop_, [this](const MachineState&, const MachineState&) {
        schedule();
    });
    if (!watcher_)
        return false;
    schedule();
    return true;
}

int Launchd::runOnce(const Machine& machine, const Clock& clock)
{
    auto state = machine.read();
    if (!state)
        return 0;
    int count = 0;
    for (const auto& job : LaunchJobs::list(*state)) {
        // Counts jobs that could not be started as well, and asks nothing about when they are due.
        ++count;
        if (auto pid = startJob(machine, job, clock.now()))
            recordEnd(machine, job.target(), job.loadedAt, Spawn::wait(*pid));
    }
    return count;
}

void Launchd::schedule()
{
    timer_.cancel();
    auto state = machine_.read();
    if (!state)
        return;
    const double now = unixSeconds(clock_.now());
    std::optional<double> next;
    for (const auto& job : LaunchJobs::list(*state)) {
        // No time is planned for a running job; finished() calls schedule() again once it has
        // ended.
        if (running_.contains(job.target()))
            continue;
        auto due = LaunchJobs::nextRun(job);
        if (!due)
            continue;
        if (*due <= now)
            launch(job);
        else if (!next || *due < *next)
            next = due;
    }
    if (next)
        timer_ = loop_.after(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*next - now)),
                             [this] { schedule(); });
}

void Launchd::launch(const LaunchJobs::Job& job)
{
    auto pid = startJob(machine_, job, clock_.now());
    if (!pid)
        return;
    UniqueFd exit = Spawn::exitDescriptor(*pid);
    Running running{*pid, job.loadedAt, std::move(exit), {}};
    const std::string target = job.target();
    // The descriptor signals the end of the process. Its number stays the same when the entry is
    // moved into the map.
    if (running.exit)
        running.watch = loop_.watch(running.exit.get(), [this, target] { finished(target); });
    running_.emplace(target, std::move(running));
    // Without a descriptor there is nothing to watch, so the end is waited for right here.
    if (!running_.at(target).exit)
        finished(target);
}

void Launchd::finished(const std::string& target)
{
    auto it = running_.find(target);
    if (it == running_.end())
        return;
    // Status and load time are taken out first, because erasing the entry invalidates the
    // iterator.
    const int status = Spawn::wait(it->second.pid);
    const double loadedAt = it->second.loadedAt;
    // The watch ends with the entry; the loop allows that from within the watch's own task.
    running_.erase(it);
    recordEnd(machine_, target, loadedAt, status);
    // A time that passed during the run is caught up once: started at 1000 with an interval of 60
    // and ended at 1090, the job was due at 1060 and starts again now.
    schedule();
}

} // namespace quorvello
