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
// Follows as many processes as it is given room for (a descriptor each, above the descriptors reserved for the
// process's own work, DescriptorLimit::aboveReserve), none at first. Used on one thread.
class ExitNotices {
public:
    ExitNotices();

    // Room for `most` processes from now on; false when it follows more, and then it follows none.
    bool limitTo(std::size_t most);
    // Follows the processes listed from now on too, each in place of one followed under its pid that ended; false when
    // it cannot follow them all (no room, no descriptors, a kernel without pidfds), and then it follows none. A process
    // gone already counts as ended.
    bool follow(std::span<const ProcessTable::Entry> listed);
    // The processes followed that ended since and are gone from the table, no longer followed: one that ended and
    // waits for its parent is told once its parent has collected it.
    std::vector<pid_t> gone();
    // Stops following the processes the listing does not have, and forgets those that ended before it.
    void keepOnly(std::span<const ProcessTable::Entry> listing);
    // Follows none, letting go of every descriptor but the epoll instance.
    void clear();

private:
    struct Followed {
        UniqueFd pidfd;
        bool ended = false;
    };
    bool follow(pid_t pid);
    // Marks the processes whose notices came as ended, no longer watched for notices.
    void takeNotices();
    // Takes the process's pidfd out of the epoll instance, once, before it is closed: a registration is the open
    // file's, so a pidfd closed while still in it would stay there for as long as a forked child shares the file,
    // and give notices of a process no longer followed.
    void stopWatching(Followed& process);

    UniqueFd epoll_;
    std::unordered_map<pid_t, Followed> followed_;
    // Ended, waiting for their parents to collect them.
    std::vector<pid_t> ended_;
    // Gone before they could be followed.
    std::vector<pid_t> goneBefore_;
    std::size_t most_ = 0;
};

} // namespace quorvello
