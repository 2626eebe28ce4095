/*
 * Checks how a watcher turns changes in an emulated machine's state into callbacks on an event
 * loop. The tests that expect a change start a watcher with a Recorder's callback, use the control
 * tool, and run the loop until the change arrives or a time limit ends the wait. The Recorder
 * counts callbacks apart from the events derived from each before and after pair, so one change
 * with several events differs from several changes.
 */
#include "machine/MachineWatcher.h"

#include "core/VirtualLoop.h"
#include "machine/MachineEvents.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempDir;
using testing::TempMachine;

using namespace std::chrono_literals;

struct Recorder {
    std::vector<MachineEvents::Event> events;
    int changes = 0;

    MachineWatcher::OnChange callback()
    {
        // The lambda keeps a pointer to this Recorder, so the recorder must stay in place and
        // outlive the watcher; the tests declare it first.
        return [this](const MachineState& before, const MachineState& after) {
            ++changes;
            for (auto& event : MachineEvents::between(before, after))
                events.push_back(event);
        };
    }
    int count(MachineEvents::Kind kind) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [kind](const auto& e) { return e.kind == kind; }));
    }
};

TEST(MachineWatcher, TheControlToolsLidCloseArrivesAsOneLidEvent)
{
    TempMachine machine;
    VirtualLoop loop;
    Recorder recorder;
    auto watcher = MachineWatcher::start(machine.machine(), loop, recorder.callback());
    ASSERT_TRUE(watcher);

    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    ASSERT_TRUE(loop.waitFor([&] { return recorder.count(MachineEvents::Kind::lid) > 0; }, 10s));
    loop.waitFor([] { return false; }, 200ms);  // anything more would arrive now
    EXPECT_EQ(recorder.count(MachineEvents::Kind::lid), 1);
    EXPECT_EQ(recorder.count(MachineEvents::Kind::willSleep), 1);
    EXPECT_TRUE(watcher->current().clamshellClosed());
}

TEST(MachineWatcher, ARewriteWithoutChangeIsNoChange)
{
    TempMachine machine;
    VirtualLoop loop;
    Recorder recorder;
    auto watcher = MachineWatcher::start(machine.machine(), loop, recorder.callback());
    // Writes back the state just as it was read. The thermal change that follows is the marker: a
    // total of one leaves no room for a callback from the rewrite.
    ASSERT_TRUE(machine.machine().write(machine.state()));
    ASSERT_EQ(machine.control({"thermal", "fair"}).code, 0);
    ASSERT_TRUE(loop.waitFor([&] { return recorder.changes > 0; }, 10s));
    EXPECT_EQ(recorder.changes, 1);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].text, "thermal state fair");
}

TEST(MachineWatcher, NothingArrivesAfterTheWatcherIsGone)
{
    TempMachine machine;
    VirtualLoop loop;
    Recorder recorder;
    auto watcher = MachineWatcher::start(machine.machine(), loop, recorder.callback());
    watcher.reset();
    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    // The predicate never holds, so the loop runs to its limit and a late callback would be
    // counted.
    loop.waitFor([] { return false; }, 200ms);
    EXPECT_EQ(recorder.changes, 0);
}

TEST(MachineWatcher, NeedsAMachine)
{
    TempDir empty;
    VirtualLoop loop;
    EXPECT_FALSE(MachineWatcher::start(Machine(empty.path().string()), loop, [](auto&, auto&) {}));
}

} // namespace
} // namespace quorvello
