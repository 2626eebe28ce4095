#pragma once

#include "core/Clock.h"
#include "host/ExitNotices.h"
#include "host/ProcFs.h"
#include "host/ProcessFiles.h"
#include "host/ProcessTable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvello {

// The processes of /proc followed from one listing to the next (ProcessTable::Watch), at a cost that follows what
// changed rather than how many processes run: while the system's counts of processes and threads stay, nothing came
// or went; each process's exit notice tells its end; and the processes started since the last look are among the pids
// given out since, listed from the last one given out then on. Only a listing tells after the pids came round to low
// ones again, while a process cannot be followed (no room for its descriptor), where /proc shows another pid namespace
// than this process's own, and once processes started since a listing `wholeListingEvery` ago: pids set back by hand
// (ns_last_pid) below the last one given out, then given out past it again between two looks, show in no count.
// At each listing and look it shares what the limit of descriptors spares now (DescriptorLimit::spare; the limit may
// be lowered at any time) between the kept files (ProcessFiles) and the exit notices, and it lets go of what it does
// not use: the kept files of processes gone, and every exit notice while it cannot follow every process.
class ProcessWatch final : public ProcessTable::Watch {
public:
    // How long at most a process may go unseen: a look lists the whole table once processes started since a listing
    // this long ago.
    static constexpr std::chrono::seconds wholeListingEvery{30};

    ProcessWatch(ProcessFiles& files, const SteadyClock& clock);

    std::vector<ProcessTable::Entry> listing() override;
    std::optional<ProcessTable::Changes> look() override;

private:
    // Shares what the limit of descriptors leaves now between the kept files and the exit notices.
    void fitTheLimit();
    // Stops following the processes' ends, letting go of every exit notice: only a listing tells from now on.
    void stopFollowing();
    // Whether the pids given out between the counts lie above the last one given out at the first: the pids did not
    // come round to low ones again.
    bool givenOutAbove(const ProcFs::Counts& then, const ProcFs::Counts& now) const;

    ProcessFiles& files_;
    const SteadyClock& clock_;
    ExitNotices ends_;
    // The counts at the last listing or look; the count of processes started at the last listing, and when it was.
    std::optional<ProcFs::Counts> counts_;
    std::uint64_t startedAtListing_ = 0;
    Instant listedAt_;
    // Whether every process listed is followed, so that a look can tell what changed.
    bool following_ = false;
    std::optional<pid_t> pidMax_;
    // What the limit of descriptors left at the last listing or look; nothing before the first.
    std::optional<std::size_t> spare_;
};

} // namespace quorvello
