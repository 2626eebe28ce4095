#pragma once

#include "core/Clock.h"
#include "core/Loop.h"
#include "core/UniqueFd.h"
#include "machine/LaunchJobs.h"
#include "machine/Machine.h"
#include "machine/MachineWatcher.h"

#include <map>
#include <memory>
#include <string>

namespace quorvello {

// The machine's launchd: runs the loaded launch agents as launchd does, each at load when it asks for that and
// every StartInterval seconds after its last start, never two instances of one job at once. Each start and end
// is recorded in the job's record. A job whose program cannot be started ends with status 78.
class Launchd {
public:
    Launchd(Machine machine, const Clock& clock, Loop& loop);
    // Jobs still running go on; they are no longer followed.
    ~Launchd() { timer_.cancel(); }
    Launchd(const Launchd&) = delete;
    Launchd& operator=(const Launchd&) = delete;

    // Follows the loaded jobs from now on, on the loop; false when there is no machine.
    bool start();
    // Runs every loaded job once, now, one after the other, waiting for each: one pass for tests. The number
    // of jobs run.
    static int runOnce(const Machine& machine, const Clock& clock);

private:
    struct Running {
        pid_t pid;
        double loadedAt;
        UniqueFd exit;
        ScopedTask watch;
    };

    void schedule();
    void launch(const LaunchJobs::Job& job);
    void finished(const std::string& target);

    Machine machine_;
    const Clock& clock_;
    Loop& loop_;
    std::unique_ptr<MachineWatcher> watcher_;
    std::map<std::string, Running> running_;
    TaskHandle timer_;
};

} // namespace quorvello
