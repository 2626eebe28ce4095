#pragma once

#include "core/UniqueFd.h"
#include "host/ProcessTable.h"

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace quorvello {

// The /proc files of each process that are read again and again, its stat record and its executable's link, kept open
// from one read to the next: a read through a kept file skips the look-up of its path, the larger part of what it
// costs. A file stays with the process it was opened for, through exec() too: once that process is gone its reads
// fail, and the process that took over the pid, if any, is read through a file of its own. At most `most` files are
// kept, above the descriptors reserved for the process's own work (DescriptorLimit::aboveReserve); when this process
// runs out of descriptors it lets go of them all and keeps half as many from then on. Safe to use from several threads.
class ProcessFiles {
public:
    explicit ProcessFiles(std::size_t most) : most_(most), share_(most) {}
    // The files kept of the descriptors that the limit spares (DescriptorLimit::spare): two thirds, the rest following
    // the processes' ends (ProcessWatch).
    static std::size_t share(std::size_t spare) { return spare - spare / 3; }

    // Keeps at most `most` files from now on, and lets go of them all where it keeps more. The same share again
    // changes nothing, so what running out of descriptors halved stays halved.
    void limitTo(std::size_t most);

    // The process's stat record; nothing when no process runs under the pid or it cannot be read.
    std::optional<std::string> stat(pid_t pid);
    // The target of the process's executable link; nothing when it cannot be read (an ended process, another user's,
    // the kernel's).
    std::optional<std::string> executable(pid_t pid);
    // Lets go of the files of the processes the listing does not have.
    void keepOnly(std::span<const ProcessTable::Entry> listing);
    // Lets go of the files of a process that is gone.
    void forget(pid_t pid);
    // How many files are kept.
    std::size_t kept() const;

private:
    struct Files {
        UniqueFd stat;
        UniqueFd executable;
        std::size_t count() const { return (stat ? 1 : 0) + (executable ? 1 : 0); }
    };
    using Kept = UniqueFd Files::*;
    // Reads the process's file `name` through the file kept for it, else through one opened now with `flags` (kept
    // while there is room), by `read`, which gives nothing with errno set on failure.
    template <typename Read>
    std::optional<std::string> readKept(pid_t pid, Kept kept, const char* name, int flags, Read read);
    // Opens the process's file; on running out of descriptors, lets go of every kept file and tries again.
    UniqueFd open(pid_t pid, const char* name, int flags);
    void keep(pid_t pid, Kept kept, UniqueFd fd);
    void release(std::unordered_map<pid_t, Files>::iterator at, Kept kept);

    mutable std::mutex mutex_;
    std::unordered_map<pid_t, Files> files_;
    std::size_t most_;
    // The share last given.
    std::size_t share_;
    std::size_t count_ = 0;
};

} // namespace quorvello
