#pragma once

#include "core/UniqueFd.h"
#include "host/ProcessTable.h"

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

namespace quorvello {

// The ends of processes as the kernel tells them: a pidfd of each process followed, in one epoll instance, becomes
// ready once the process has ended, so that the ends since the last look cost nothing for the processes still running.
// At most `most` processes are followed (a descriptor each). Used on one thread.
class ExitNotices {
public:
    explicit ExitNotices(std::size_t most);

    // Follows the process under the pid from now on, in place of one followed under it that ended; false when it
    // cannot: no room, no descriptors, a kernel without pidfds. A process gone already counts as ended.
    bool follow(pid_t pid);
    // The processes followed that ended since and are gone from the table, no longer followed: one that ended and
    // waits for its parent is told once its parent has collected it.
    std::vector<pid_t> gone();
    // Stops following the processes the listing does not have, and forgets those that ended before it.
    void keepOnly(std::span<const ProcessTable::Entry> listing);

private:
    struct Followed {
        UniqueFd pidfd;
        bool ended = false;
    };
    // Marks the processes whose notices came as ended, no longer watched for notices.
    void takeNotices();

    UniqueFd epoll_;
    std::unordered_map<pid_t, Followed> followed_;
    // Ended, waiting for their parents to collect them.
    std::vector<pid_t> ended_;
    // Gone before they could be followed.
    std::vector<pid_t> goneBefore_;
    std::size_t most_;
};

} // namespace quorvello
