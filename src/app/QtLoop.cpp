#include "app/QtLoop.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <chrono>

namespace quorvello {

QtLoop::QtLoop()
{
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context_,
                     [this] { dropFinished(); });
}

QtLoop::~QtLoop() = default;

void QtLoop::post(Task task)
{
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

TaskHandle QtLoop::after(Duration delay, Task task)
{
    return addTimer(delay, false, std::move(task));
}

ScopedTask QtLoop::every(Duration interval, Task task)
{
    return ScopedTask(addTimer(interval, true, std::move(task)));
}

ScopedTask QtLoop::watch(int fd, Task onReadable)
{
    return addNotifier(fd, QSocketNotifier::Read, std::move(onReadable));
}

ScopedTask QtLoop::watchWritable(int fd, Task onWritable)
{
    return addNotifier(fd, QSocketNotifier::Write, std::move(onWritable));
}

ScopedTask QtLoop::addNotifier(int fd, QSocketNotifier::Type type, Task task)
{
    // A watch of the descriptor called off before stops listening now: Qt hears a descriptor once per kind.
    for (const Source& source : sources_)
        if (source.notifier && *source.cancelled && source.notifier->socket() == fd && source.notifier->type() == type)
            source.notifier->setEnabled(false);
    auto handle = makeHandle();
    auto notifier = std::make_unique<QSocketNotifier>(fd, type);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &context_,
                     [this, cancelled = flagOf(handle), notifier = notifier.get(), task = std::move(task)] {
                         // A watch called off stops listening at once: its descriptor may be closed already.
                         if (*cancelled)
                             notifier->setEnabled(false);
                         else
                             run(task);
                     });
    sources_.push_back({flagOf(handle), nullptr, std::move(notifier)});
    return ScopedTask(handle);
}

TaskHandle QtLoop::addTimer(Duration interval, bool repeating, Task task)
{
    auto handle = makeHandle();
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(interval);
    timer->setInterval(std::max(ms, std::chrono::milliseconds(0)));
    QObject::connect(timer.get(), &QTimer::timeout, &context_,
                     [this, cancelled = flagOf(handle), timer = timer.get(), task = std::move(task)] {
                         if (*cancelled)
                             timer->stop();
                         else
                             run(task);
                     });
    timer->start();
    sources_.push_back({flagOf(handle), std::move(timer), nullptr});
    return handle;
}

void QtLoop::run(const Task& task)
{
    // Counted down however the task ends.
    struct Running {
        int& tasks;
        ~Running() { --tasks; }
    } running{++running_};
    task();
}

// Stopped now, before Qt polls again (a watched descriptor may be closed already), and deleted once no task runs:
// Qt may be waiting in a loop nested inside the task of the very timer that is over. Deleted at once, they post
// nothing that would wake the loop again.
void QtLoop::dropFinished()
{
    std::erase_if(sources_, [this](Source& source) {
        if (!*source.cancelled && !(source.timer && !source.timer->isActive()))
            return false;
        if (source.timer)
            source.timer->stop();
        if (source.notifier)
            source.notifier->setEnabled(false);
        return running_ == 0;
    });
}

} // namespace quorvello
