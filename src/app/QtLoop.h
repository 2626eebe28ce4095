#pragma once

#include "core/Loop.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <vector>

namespace quorvello {

// The app's Loop on Qt's event loop, so that the engine, the command center and the user interface share the main
// thread: timers are QTimers, descriptor watches QSocketNotifiers, and posts are queued calls, which any thread
// may make. Made on the main thread after the QApplication; its timers and watches end with it, and posts that
// have not run by then are dropped. Timers and watches that are over are stopped whenever Qt's loop is about to
// wait, and deleted then unless one of their tasks runs (Qt may wait in a loop nested inside it).
class QtLoop final : public Loop {
public:
    QtLoop();
    ~QtLoop() override;
    QtLoop(const QtLoop&) = delete;
    QtLoop& operator=(const QtLoop&) = delete;

    void post(Task task) override;
    TaskHandle after(Duration delay, Task task) override;
    ScopedTask every(Duration interval, Task task) override;
    ScopedTask watch(int fd, Task onReadable) override;
    ScopedTask watchWritable(int fd, Task onWritable) override;

private:
    struct Source {
        std::shared_ptr<bool> cancelled;
        std::unique_ptr<QTimer> timer;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    TaskHandle addTimer(Duration interval, bool repeating, Task task);
    ScopedTask addNotifier(int fd, QSocketNotifier::Type type, Task task);
    // Runs a timer's or a watch's task.
    void run(const Task& task);
    void dropFinished();

    QObject context_;
    std::vector<Source> sources_;
    // How many timers' and watches' tasks are running, one inside another's nested loop.
    int running_ = 0;
};

} // namespace quorvello
