#pragma once

#include "core/Loop.h"
#include "core/UniqueFd.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvello {

// Tasks posted from any thread, with an eventfd that becomes readable while some wait.
class PostedTasks {
public:
    PostedTasks();
    void push(Loop::Task task);
    // Runs what was posted before this call; tasks they post wait for the next call.
    void runAll();
    bool empty() const;
    int wakeFd() const { return wake_.get(); }

private:
    mutable std::mutex mutex_;
    std::deque<Loop::Task> tasks_;
    UniqueFd wake_;
};

// Descriptors watched for readability or for writability.
class FdWatches {
public:
    // `events` is POLLIN or POLLOUT.
    void add(int fd, short events, std::shared_ptr<bool> cancelled, Loop::Task task);
    // Waits up to `timeoutMs` (-1: no limit) for a watched descriptor to become ready as watched, or `extraFd`
    // readable, and runs the tasks of the ready watches. Returns whether anything was ready.
    bool pollAndRun(int timeoutMs, int extraFd);

private:
    struct Watch {
        int fd;
        short events;
        std::shared_ptr<bool> cancelled;
        Loop::Task task;
    };
    std::vector<Watch> watches_;
};

} // namespace quorvello
