/*
 * Exercises the event loop in two forms. VirtualLoop has its own clock, which advance moves while
 * running what falls due on the way; runReady handles what is ready now. PollLoop waits on real
 * descriptors and timers until quit is called. Repeating tasks and watches are held in a
 * ScopedTask, while a delay goes on without its handle.
 */
#include "core/PollLoop.h"
#include "core/VirtualLoop.h"
#include "support/FullPipe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

TEST(VirtualLoop, DelayRunsAtItsVirtualTimeWithoutWaiting)
{
    VirtualLoop loop;
    const Time start = loop.now();
    std::optional<Time> ranAt;
    loop.after(300s, [&] { ranAt = loop.now(); });

    loop.advance(299s);
    EXPECT_FALSE(ranAt);
    loop.advance(1s);
    ASSERT_TRUE(ranAt);
    EXPECT_EQ(*ranAt - start, 300s);
}

TEST(VirtualLoop, RunsDueTasksInTimeOrderThenSchedulingOrder)
{
    VirtualLoop loop;
    std::vector<std::string> order;
    loop.after(5s, [&] { order.push_back("b"); });
    loop.after(1s, [&] { order.push_back("a"); });
    loop.after(5s, [&] { order.push_back("c"); });
    // Scheduled last but due at once, so it runs first. "b" and "c" share the fifth second and
    // keep the order in which they were scheduled.
    loop.post([&] { order.push_back("posted"); });
    loop.advance(10s);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "a", "b", "c"}));
}

TEST(VirtualLoop, RepeatsUntilTheScopedTaskEndsAndCancelStopsADelay)
{
    VirtualLoop loop;
    int ticks = 0;
    bool delayed = false;
    {
        // Ticks at 2, 4, 6, 8 and 10 seconds, the last one exactly at the end of the advance.
        // Leaving the block ends the task, so the second advance adds nothing.
        ScopedTask tick = loop.every(2s, [&] { ++ticks; });
        TaskHandle handle = loop.after(3s, [&] { delayed = true; });
        handle.cancel();
        loop.advance(10s);
    }
    loop.advance(10s);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(delayed);
}

TEST(VirtualLoop, TaskScheduledFromATaskRunsAtItsOwnTime)
{
    VirtualLoop loop;
    const Time start = loop.now();
    std::optional<Time> innerAt;
    // The inner delay counts from the moment the outer task runs, 1 s + 2 s = 3 s, although a
    // single advance covers all five seconds.
    loop.after(1s, [&] { loop.after(2s, [&] { innerAt = loop.now(); }); });
    loop.advance(5s);
    ASSERT_TRUE(innerAt);
    EXPECT_EQ(*innerAt - start, 3s);
    EXPECT_EQ(loop.now() - start, 5s);
}

TEST(VirtualLoop, APolledLookRunsWheneverTheLoopHandlesWhatIsReadyAndWhileWaitingForTheWorld)
{
    VirtualLoop loop;
    int looks = 0;
    {
        // The hour never passes here; the looks come from the loop's own steps. One runReady gives
        // 1, and the advance adds one at the task's second and one at its end, which makes 3.
        ScopedTask polling = loop.pollEvery(1h, [&] { ++looks; });
        loop.runReady();
        EXPECT_EQ(looks, 1);
        loop.after(1s, [] {});
        loop.advance(2s);
        EXPECT_EQ(looks, 3) << "at each step";
        EXPECT_EQ(loop.nextDue(), std::nullopt) << "no timer of its own";
        EXPECT_TRUE(loop.waitFor([&] { return looks >= 10; }, 10s)) << "at the world's pace";
    }
    const int seen = looks;
    loop.runReady();
    loop.waitFor([] { return false; }, 50ms);
    EXPECT_EQ(looks, seen) << "called off";
}

TEST(PollLoop, RunsTimersWatchesAndPostsFromOtherThreadsUntilQuit)
{
    PollLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> events;
    ScopedTask watch = loop.watch(fds[0], [&] {
        char c;
        // The byte has to be taken out, or the descriptor would stay readable and the watch would
        // run again.
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        events.push_back(std::string("read ") + c);
        loop.after(10ms, [&] {
            events.push_back("timer");
            // The join holds up the loop's own thread, so post must return without waiting for its
            // task to run.
            std::thread([&] { loop.post([&] { events.push_back("posted"); loop.quit(); }); }).join();
        });
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    loop.run();
    EXPECT_EQ(events, (std::vector<std::string>{"read x", "timer", "posted"}));
    ::close(fds[0]);
    ::close(fds[1]);
}

// A watch for writing runs while the descriptor takes what is written, and not while it is full.
TEST(VirtualLoop, AWatchForWritingRunsWhileTheDescriptorTakesWhatIsWritten)
{
    VirtualLoop loop;
    const testing::FullPipe pipe;
    int fills = 0;
    // Filling the pipe inside the callback is what makes the descriptor unready, so the second
    // runReady finds nothing to do until drain makes room.
    ScopedTask watch = loop.watchWritable(pipe.writing(), [&] {
        ++fills;
        pipe.fill();
    });
    loop.runReady();
    loop.runReady();
    EXPECT_EQ(fills, 1) << "not again while full";

    pipe.drain();
    loop.runReady();
    EXPECT_EQ(fills, 2);
}

} // namespace
} // namespace quorvello
