#pragma once

#include "host/ExitNotices.h"
#include "host/ProcFs.h"
#include "host/ProcessFiles.h"
#include "host/ProcessTable.h"

#include <cstddef>
#include <optional>
#include <span>

namespace quorvello {

// The processes of /proc followed from one listing to the next (ProcessTable::Watch), at a cost that follows what
// changed rather than how many processes run: while the system's counts of processes and threads stay, nothing came
// or went; each process's exit notice tells its end; and the processes started since the last look are among the pids
// given out since, listed from the last one given out then on. Only a listing tells after the pids came round to low
// ones again, while a process cannot be followed (no descriptor left), and where /proc shows another pid namespace
// than this process's own. Lets go of the kept files (ProcessFiles) of processes gone.
class ProcessWatch final : public ProcessTable::Watch {
public:
    // Follows at most `most` processes.
    ProcessWatch(ProcessFiles& files, std::size_t most);

    std::vector<ProcessTable::Entry> listing() override;
    std::optional<ProcessTable::Changes> look() override;

private:
    // Follows the ends of the processes listed; false when one cannot be.
    bool follow(std::span<const ProcessTable::Entry> listed);
    // Whether the pids given out between the counts lie above the last one given out at the first: the pids did not
    // come round to low ones again.
    bool givenOutAbove(const ProcFs::Counts& then, const ProcFs::Counts& now) const;

    ProcessFiles& files_;
    ExitNotices ends_;
    // The counts at the last listing or look.
    std::optional<ProcFs::Counts> counts_;
    // Whether every process listed is followed, so that a look can tell what changed.
    bool following_ = false;
    std::optional<pid_t> pidMax_;
};

} // namespace quorvello
