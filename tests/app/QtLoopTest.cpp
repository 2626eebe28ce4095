#include "app/QtLoop.h"
#include "support/FullPipe.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// Runs Qt's event loop until `done`, for at most five seconds; whether it came.
bool runUntil(const std::function<bool()>& done)
{
    QEventLoop events;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &events, [&] {
        if (done())
            events.quit();
    });
    check.start(1);
    QTimer::singleShot(5000, &events, &QEventLoop::quit);
    if (!done())
        events.exec();
    return done();
}

TEST(QtLoop, PostsFromAnyThreadRunOnTheLoopsThreadInOrder)
{
    QtLoop loop;
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool onMain = true;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i)
            loop.post([&, i] {
                onMain = onMain && std::this_thread::get_id() == mainThread;
                ran.push_back(i);
            });
    });
    other.join();
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

TEST(QtLoop, TimersRunInTheOrderOfTheirDelaysAndACancelledOneNever)
{
    QtLoop loop;
    std::vector<std::string> ran;
    loop.after(20ms, [&] { ran.push_back("late"); });
    auto cancelled = loop.after(5ms, [&] { ran.push_back("cancelled"); });
    loop.after(1ms, [&] { ran.push_back("soon"); });
    cancelled.cancel();
    int ticks = 0;
    ScopedTask repeating = loop.every(1ms, [&] { ++ticks; });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2 && ticks >= 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"soon", "late"}));

    repeating.reset();
    const int stoppedAt = ticks;
    bool later = false;
    loop.after(20ms, [&] { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    EXPECT_EQ(ticks, stoppedAt);
}

// A timer's task may wait in a loop of its own, in which Qt's loop waits too: the timer, over by then, is not deleted
// under its running task, and timers go on running inside the nested loop and after it.
TEST(QtLoop, ATaskThatWaitsInANestedLoopRunsToItsEnd)
{
    QtLoop loop;
    std::vector<std::string> ran;
    loop.after(1ms, [&] {
        QEventLoop nested;
        loop.after(1ms, [&] { ran.push_back("inside"); });
        loop.after(30ms, [&] { nested.quit(); });
        nested.exec();
        ran.push_back("outer done");
    });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }));
    loop.after(1ms, [&] { ran.push_back("after"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"inside", "outer done", "after"}));
}

TEST(QtLoop, AWatchRunsWhileItsDescriptorIsReadableAndStopsWithItsTask)
{
    QtLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int reads = 0;
    ScopedTask watch = loop.watch(fds[0], [&] {
        char byte;
        if (::read(fds[0], &byte, 1) == 1)
            ++reads;
    });
    ASSERT_EQ(::write(fds[1], "a", 1), 1);
    ASSERT_TRUE(runUntil([&] { return reads == 1; }));

    watch.reset();
    ASSERT_EQ(::write(fds[1], "b", 1), 1);
    bool later = false;
    loop.after(10ms, [&] { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    EXPECT_EQ(reads, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

// A watch for writing runs while its descriptor takes what is written, and not while it is full.
TEST(QtLoop, AWatchForWritingRunsWhileItsDescriptorTakesWhatIsWritten)
{
    QtLoop loop;
    const testing::FullPipe pipe;
    int fills = 0;
    ScopedTask watch = loop.watchWritable(pipe.writing(), [&] {
        ++fills;
        pipe.fill();
    });
    ASSERT_TRUE(runUntil([&] { return fills == 1; }));
    bool later = false;
    loop.after(10ms, [&] { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    EXPECT_EQ(fills, 1) << "not again while full";

    pipe.drain();
    EXPECT_TRUE(runUntil([&] { return fills == 2; }));
}

} // namespace
} // namespace quorvello
