/*
 * Reads a process's stat record and executable link through descriptors cached by pid, opening a
 * file when none is kept or the kept one's process is gone. Both readers go through readKept,
 * which holds mutex_ across look-up, read, opening and storing; open, keep and release rely on
 * that lock and must not take it again. count_ has to equal the open descriptors in files_, so
 * whatever fills or drops a slot adjusts it too.
 */
#include "host/ProcessFiles.h"

#include "host/DescriptorLimit.h"
#include "host/ProcFs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace quorvello {

void ProcessFiles::limitTo(std::size_t most)
{
    const std::lock_guard lock(mutex_);
    if (most == share_)
        return;
    // Both are set, so a share that differs from the last one also replaces a limit that open()
    // had halved.
    share_ = most_ = most;
    if (count_ > most_) {
        files_.clear();
        count_ = 0;
    }
}

std::optional<std::string> ProcessFiles::stat(pid_t pid)
{
    return readKept(pid, &Files::stat, "stat", O_RDONLY, ProcFs::readRecord);
}

std::optional<std::string> ProcessFiles::executable(pid_t pid)
{
    // The link itself is opened, not what it points to, and read with an empty path.
    return readKept(pid, &Files::executable, "exe", O_PATH | O_NOFOLLOW, [](int fd) -> std::optional<std::string> {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlinkat(fd, "", buffer, sizeof buffer);
        if (length < 1)
            return std::nullopt;
        // readlinkat writes no terminating NUL, so the length it returned bounds the string.
        return std::string(buffer, static_cast<std::size_t>(length));
    });
}

template <typename Read>
std::optional<std::string> ProcessFiles::readKept(pid_t pid, Kept kept, const char* name, int flags, Read read)
{
    if (pid < 1)
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (const auto at = files_.find(pid); at != files_.end() && at->second.*kept) {
        if (auto record = read((at->second.*kept).get()))
            return record;
        // ESRCH and ENOENT: the process it was kept for is gone, and another may run under the pid. Otherwise the
        // process is there but cannot be read.
        if (errno != ESRCH && errno != ENOENT)
            return std::nullopt;
        // This may erase the entry, so `at` must not be used from here on.
        release(at, kept);
    }
    UniqueFd fd = open(pid, name, flags);
    if (!fd)
        return std::nullopt;
    auto record = read(fd.get());
    // A file that already fails for want of its process would fail at every read.
    if (record || (errno != ESRCH && errno != ENOENT))
        keep(pid, kept, std::move(fd));
    return record;
}

UniqueFd ProcessFiles::open(pid_t pid, const char* name, int flags)
{
    UniqueFd fd = ProcFs::openProcessFile(pid, name, flags);
    if (!fd && (errno == EMFILE || errno == ENFILE) && count_ > 0) {
        // With 5 files kept the new limit is 2; with 1 it is 0, and nothing is kept until limitTo
        // gives another share.
        most_ = count_ / 2;
        count_ = 0;
        files_.clear();
        fd = ProcFs::openProcessFile(pid, name, flags);
    }
    return fd;
}

void ProcessFiles::keep(pid_t pid, Kept kept, UniqueFd fd)
{
    if (count_ >= most_)
        return;
    fd = DescriptorLimit::aboveReserve(std::move(fd));
    if (!fd)
        return;
    // The slot is empty here, since readKept comes this far only without a kept file or after
    // releasing it; otherwise count_ would count one slot twice.
    files_[pid].*kept = std::move(fd);
    ++count_;
}

void ProcessFiles::release(std::unordered_map<pid_t, Files>::iterator at, Kept kept)
{
    (at->second.*kept).reset();
    --count_;
    if (!at->second.stat && !at->second.executable)
        files_.erase(at);
}

void ProcessFiles::keepOnly(std::span<const ProcessTable::Entry> listing)
{
    std::vector<pid_t> listed;
    listed.reserve(listing.size());
    for (const ProcessTable::Entry& entry : listing)
        listed.push_back(entry.pid);
    // binary_search below needs ascending pids. Sorting before the lock is taken keeps readers
    // from waiting for it.
    std::sort(listed.begin(), listed.end());
    const std::lock_guard lock(mutex_);
    std::erase_if(files_, [&](const auto& each) {
        if (std::binary_search(listed.begin(), listed.end(), each.first))
            return false;
        count_ -= each.second.count();
        return true;
    });
}

void ProcessFiles::forget(pid_t pid)
{
    const std::lock_guard lock(mutex_);
    if (const auto at = files_.find(pid); at != files_.end()) {
        count_ -= at->second.count();
        files_.erase(at);
    }
}

std::size_t ProcessFiles::kept() const
{
    const std::lock_guard lock(mutex_);
    return count_;
}

} // namespace quorvello
