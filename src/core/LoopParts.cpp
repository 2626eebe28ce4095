/*
 * Feeds a poll-driven loop from two sources: a locked queue of tasks with an eventfd as its
 * signal, and a list of watched descriptors polled in one call with one extra descriptor. Pushing
 * a task makes the eventfd readable, so a poll given it as `extraFd` returns and the queue can be
 * drained. The watch list has no lock, so it belongs to the polling thread.
 */
#include "core/LoopParts.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace quorvello {

PostedTasks::PostedTasks() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!wake_)
        throw std::runtime_error("eventfd failed");
}

void PostedTasks::push(Loop::Task task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
}

void PostedTasks::runAll()
{
    std::uint64_t count;
    // Resets the counter before the queue is taken: a push in between costs one needless wake,
    // while the opposite order could clear the signal of a task still queued.
    [[maybe_unused]] auto read = ::read(wake_.get(), &count, sizeof count);
    std::deque<Loop::Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    // The mutex is free by now, so tasks may push without deadlock.
    for (auto& task : batch)
        task();
}

bool PostedTasks::empty() const
{
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

void FdWatches::add(int fd, short events, std::shared_ptr<bool> cancelled, Loop::Task task)
{
    watches_.push_back({fd, events, std::move(cancelled), std::move(task)});
}

bool FdWatches::pollAndRun(int timeoutMs, int extraFd)
{
    std::erase_if(watches_, [](const Watch& w) { return *w.cancelled; });
    std::vector<pollfd> fds;
    fds.reserve(watches_.size() + 1);
    for (const auto& w : watches_)
        fds.push_back({w.fd, w.events, 0});
    // Goes last so that fds[i] and watches_[i] stay the same watch.
    fds.push_back({extraFd, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0)
        return false;
    // Tasks may add or cancel watches: run a snapshot of the ready ones, skipping any cancelled meanwhile.
    std::vector<Watch> due;
    for (std::size_t i = 0; i < watches_.size(); ++i)
        if (fds[i].revents & (watches_[i].events | POLLHUP | POLLERR))
            due.push_back(watches_[i]);
    for (auto& w : due)
        if (!*w.cancelled)
            w.task();
    return true;
}

} // namespace quorvello
