#pragma once

#include "core/Clock.h"

#include <functional>
#include <memory>

namespace quorvello {

// A scheduled task that can be called off. Copies share the task; dropping a handle leaves the task scheduled.
class TaskHandle {
public:
    TaskHandle() = default;
    void cancel();
    bool cancelled() const;

private:
    friend class Loop;
    explicit TaskHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    std::shared_ptr<bool> cancelled_;
};

// Owns a repeating task or a descriptor watch: destroying it stops the task.
class ScopedTask {
public:
    ScopedTask() = default;
    explicit ScopedTask(TaskHandle handle) : handle_(std::move(handle)) {}
    ScopedTask(ScopedTask&&) noexcept = default;
    ScopedTask& operator=(ScopedTask&& other) noexcept;
    ScopedTask(const ScopedTask&) = delete;
    ScopedTask& operator=(const ScopedTask&) = delete;
    ~ScopedTask() { handle_.cancel(); }

    void reset() { handle_.cancel(); handle_ = {}; }
    // Holds a task not called off.
    bool active() const { return !handle_.cancelled(); }

private:
    TaskHandle handle_;
};

// The main thread's event loop. Only `post` may be called from other threads; everything else, and every task,
// runs on the loop's own thread.
class Loop {
public:
    using Task = std::function<void()>;

    virtual ~Loop() = default;

    // Runs the task on the loop's thread at its next turn. Safe to call from any thread.
    virtual void post(Task task) = 0;
    // Runs the task once, `delay` from now.
    virtual TaskHandle after(Duration delay, Task task) = 0;
    // Runs the task every `interval`, the first time one interval from now.
    [[nodiscard]] virtual ScopedTask every(Duration interval, Task task) = 0;
    // Runs the task whenever the descriptor is readable.
    [[nodiscard]] virtual ScopedTask watch(int fd, Task onReadable) = 0;
    // Runs the task whenever the descriptor is writable.
    [[nodiscard]] virtual ScopedTask watchWritable(int fd, Task onWritable) = 0;
    // Runs the task every `interval` to look at something outside the process that gives no notice of its changes,
    // such as a file polled. On a loop whose time is the world's this is `every`.
    [[nodiscard]] virtual ScopedTask pollEvery(Duration interval, Task look)
    {
        return every(interval, std::move(look));
    }

protected:
    static TaskHandle makeHandle() { return TaskHandle(std::make_shared<bool>(false)); }
    static const std::shared_ptr<bool>& flagOf(const TaskHandle& handle) { return handle.cancelled_; }
};

} // namespace quorvello
