/*
 * Learns of the ends of processes through pidfds registered in an epoll instance. follow() opens
 * and registers a pidfd, takeNotices() puts the pids whose pidfds became ready into ended_, and
 * gone() hands a pid out once its process has left the table. A pid in ended_ keeps its entry in
 * followed_, which gone() relies on when it looks the pid up unchecked. A listing that cannot be
 * followed whole clears everything, so the caller is not left with a partial set.
 */
#include "host/ExitNotices.h"

#include "host/DescriptorLimit.h"

#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace quorvello {

namespace {

UniqueFd pidfdOf(pid_t pid)
{
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// Whether the process of the pidfd is gone from the table: a process that ended is still there for signals until
// its parent collects it.
bool collected(const UniqueFd& pidfd)
{
    // Signal 0 delivers nothing and only tests for the process; another error, such as EPERM, does
    // not count as gone.
    return ::syscall(SYS_pidfd_send_signal, pidfd.get(), 0, nullptr, 0) != 0 && errno == ESRCH;
}

} // namespace

ExitNotices::ExitNotices() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

bool ExitNotices::limitTo(std::size_t most)
{
    most_ = most;
    if (followed_.size() <= most_)
        return true;
    clear();
    return false;
}

bool ExitNotices::follow(std::span<const ProcessTable::Entry> listed)
{
    // Each process not followed yet takes a descriptor more; one that ended gives its place to the one under its pid.
    const auto added = std::ranges::count_if(listed, [&](const ProcessTable::Entry& entry) {
        return !followed_.contains(entry.pid);
    });
    if (followed_.size() + static_cast<std::size_t>(added) <= most_
        && std::ranges::all_of(listed, [&](const ProcessTable::Entry& entry) { return follow(entry.pid); }))
        return true;
    clear();
    return false;
}

bool ExitNotices::follow(pid_t pid)
{
    const auto known = followed_.find(pid);
    if (known != followed_.end() && !known->second.ended)
        return true;
    if (!epoll_)
        return false;
    UniqueFd opened = pidfdOf(pid);
    // errno is read here, before aboveReserve() makes system calls that could overwrite it.
    if (!opened && errno == ESRCH) {
        // One that ended under the pid is told as gone already.
        if (known == followed_.end())
            goneBefore_.push_back(pid);
        return true;
    }
    UniqueFd pidfd = DescriptorLimit::aboveReserve(std::move(opened));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = static_cast<std::uint64_t>(pid);
    if (!pidfd || ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, pidfd.get(), &event) != 0)
        return false;
    // The pid now names a new process. Left in ended_, it would be listed twice after the next
    // end, and gone() would erase its entry at the first and look up a missing one at the second.
    std::erase(ended_, pid);
    followed_[pid] = {std::move(pidfd), false};
    return true;
}

void ExitNotices::stopWatching(Followed& process)
{
    if (!process.ended)
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, process.pidfd.get(), nullptr);
    process.ended = true;
}

void ExitNotices::takeNotices()
{
    std::array<epoll_event, 64> events{};
    for (;;) {
        const int ready = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), 0);
        if (ready <= 0)
            return;
        for (const epoll_event& event : std::span(events).first(static_cast<std::size_t>(ready))) {
            const auto pid = static_cast<pid_t>(event.data.u64);
            // Only a process followed has a notice to take.
            const auto process = followed_.find(pid);
            if (process == followed_.end() || process->second.ended)
                continue;
            // The registration is level-triggered: a pidfd left in would be reported at each wait,
            // and with 64 or more of them this loop would not end.
            stopWatching(process->second);
            ended_.push_back(pid);
        }
        // A batch that is not full leaves nothing ready: 70 ends take two waits, of 64 and 6.
        if (static_cast<std::size_t>(ready) < events.size())
            return;
    }
}

std::vector<pid_t> ExitNotices::gone()
{
    takeNotices();
    std::vector<pid_t> gone = std::exchange(goneBefore_, {});
    std::erase_if(ended_, [&](pid_t pid) {
        const auto process = followed_.find(pid);
        if (!collected(process->second.pidfd))
            return false;
        followed_.erase(process);
        gone.push_back(pid);
        return true;
    });
    return gone;
}

void ExitNotices::keepOnly(std::span<const ProcessTable::Entry> listing)
{
    takeNotices();
    goneBefore_.clear();
    std::vector<pid_t> listed;
    listed.reserve(listing.size());
    for (const ProcessTable::Entry& entry : listing)
        listed.push_back(entry.pid);
    std::ranges::sort(listed);
    for (auto each = followed_.begin(); each != followed_.end();) {
        if (std::ranges::binary_search(listed, each->first)) {
            ++each;
            continue;
        }
        stopWatching(each->second);
        each = followed_.erase(each);
    }
    // Keeps the rule that a pid in ended_ has an entry in followed_.
    std::erase_if(ended_, [&](pid_t pid) { return !followed_.contains(pid); });
}

void ExitNotices::clear()
{
    for (auto& [pid, process] : followed_)
        stopWatching(process);
    followed_.clear();
    // Ends not told yet are dropped too, so gone() will not give them later.
    ended_.clear();
    goneBefore_.clear();
}

} // namespace quorvello
