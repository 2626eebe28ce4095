/*
 * Checks what the engine does on its periodic ticks, at two levels. The table test asks
 * TickPlan::at directly, with a tick number and a state, and needs no engine. The other tests
 * start an engine on a simulated machine, move it on with ticks() and read the results from the
 * heartbeat file, the hold marker, the log and the engine's own values. Tick numbers add up over a
 * test, so the sizes of the ticks() calls decide which work has run.
 */
#include "engine/EngineTest.h"

#include "core/Numbers.h"
#include "engine/TickPlan.h"
#include "platform/Heartbeat.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::EngineMachineTest;
using testing::readText;
using testing::withMode;

// Which ticks from 1 to 300 run each piece of periodic work, in each state that changes its cadence: the first
// ticks that run it and how many of the 300 do.
TEST(TickPlanTest, WhichWorkRunsOnWhichTick)
{
    using State = TickPlan::State;
    struct Row {
        const char* work;
        // A pointer to a member, so that one loop can read whichever flag of the plan the row
        // names.
        bool TickPlan::*step;
        State state;
        std::vector<int> first;
        int count;
    };
    const State lidOpen;
    const State panelOpen{.panelOpen = true};
    const State lidClosed{.lidClosed = true};
    const State heldOpen{.holding = true};
    const State heldClosed{.lidClosed = true, .holding = true};
    // The counts follow from the 300 ticks: every fifth gives 60, every eighth gives 37 because 8
    // * 37 = 296, and every fifteenth gives 20. The watchdog runs on 3 and 153; another 150 on
    // would be 303, past the end.
    const Row rows[] = {
        {"hotspot", &TickPlan::hotspot, lidOpen, {5, 10, 15}, 60},
        {"hotspot, panel open", &TickPlan::hotspot, panelOpen, {5, 10, 15}, 60},
        {"battery", &TickPlan::battery, lidOpen, {5, 10, 15}, 60},
        {"battery, panel open", &TickPlan::battery, panelOpen, {1, 2, 3}, 300},
        {"agents, lid open", &TickPlan::agents, lidOpen, {5, 10, 15}, 60},
        {"agents, lid closed", &TickPlan::agents, lidClosed, {8, 16, 24}, 37},
        {"agents, panel open", &TickPlan::agents, panelOpen, {2, 4, 6}, 150},
        {"agents, panel open, lid closed", &TickPlan::agents, {.panelOpen = true, .lidClosed = true}, {2, 4}, 150},
        {"energy", &TickPlan::energy, lidOpen, {15, 30, 45}, 20},
        {"energy, panel open", &TickPlan::energy, panelOpen, {1, 2, 3}, 300},
        {"lid-closed targets, held closed", &TickPlan::closedTargets, heldClosed, {15, 30, 45}, 20},
        {"lid-closed targets, closed without a hold", &TickPlan::closedTargets, lidClosed, {}, 0},
        {"lid-closed targets, held open", &TickPlan::closedTargets, heldOpen, {}, 0},
        {"lid-closed targets, power test", &TickPlan::closedTargets,
         {.lidClosed = true, .holding = true, .powerTestRunning = true}, {}, 0},
        {"apps put back, none recorded", &TickPlan::restoreApps, lidOpen, {}, 0},
        {"apps put back", &TickPlan::restoreApps, {.anyTouched = true}, {5, 10, 15}, 60},
        {"apps put back, held open", &TickPlan::restoreApps, {.holding = true, .anyTouched = true}, {5, 10}, 60},
        {"apps put back, closed without a hold", &TickPlan::restoreApps, {.lidClosed = true, .anyTouched = true},
         {5, 10}, 60},
        {"apps put back, held closed", &TickPlan::restoreApps,
         {.lidClosed = true, .holding = true, .anyTouched = true}, {}, 0},
        {"apps put back, measuring", &TickPlan::restoreApps, {.measuring = true, .anyTouched = true}, {}, 0},
        {"screen put back, lid open", &TickPlan::screen, lidOpen, {2, 4, 6}, 150},
        {"screen put back, lid closed", &TickPlan::screen, lidClosed, {}, 0},
        {"sleep kept off, holding", &TickPlan::keepSleepOff, heldOpen, {5, 10, 15}, 60},
        {"sleep kept off, not holding", &TickPlan::keepSleepOff, lidOpen, {}, 0},
        {"watchdog", &TickPlan::watchdog, lidOpen, {3, 153}, 2},
        {"watchdog, panel open", &TickPlan::watchdog, panelOpen, {3, 153}, 2},
        {"slow checks", &TickPlan::checks, lidOpen, {5, 10, 15}, 60},
        {"slow checks, held closed", &TickPlan::checks, heldClosed, {5, 10, 15}, 60},
    };
    for (const auto& row : rows) {
        std::vector<int> ran;
        for (int n = 1; n <= 300; ++n)
            if (TickPlan::at(n, row.state).*row.step)
                ran.push_back(n);
        EXPECT_EQ(static_cast<int>(ran.size()), row.count) << row.work;
        // The count is checked before this cuts the list to the ticks the row names. The smaller
        // size is taken because a plain resize would pad a list that is too short with zeros.
        ran.resize(std::min(ran.size(), row.first.size()));
        EXPECT_EQ(ran, row.first) << row.work;
    }
}

struct EngineTickTest : EngineMachineTest {
    // The heartbeat's time, in whole seconds.
    static std::string beat()
    {
        // Without a space in the text, find() gives npos and the whole text is returned.
        const std::string text = readText(Heartbeat::file());
        return text.substr(0, text.find(' '));
    }
    std::string nowSeconds() const { return Numbers::integer(static_cast<long long>(unixSeconds(now()))); }
};

TEST_F(EngineTickTest, EveryTwoSecondsTheTickBeatsReadsTheLidAndKeepsTheHoldMarker)
{
    knob("lidWatcher.register", "fail"); // the tick alone notices the lid
    auto engine = active(withMode(Mode::on));
    ASSERT_FALSE(engine->lidWatcher);
    ASSERT_TRUE(engine->holding.get());
    ticks(1);
    EXPECT_EQ(engine->ticks.get(), 1);
    EXPECT_EQ(beat(), nowSeconds());
    ticks(1);
    EXPECT_EQ(beat(), nowSeconds());

    // With the marker gone, only a tick that writes it again can make the check below pass. That
    // tick is the third, before the fifth on which the plan first keeps sleep off.
    StateFiles::remove(SleepSwitch::holdMarker());
    control({"lid", "close"});
    ticks(1);
    EXPECT_TRUE(StateFiles::exists(SleepSwitch::holdMarker()));
    EXPECT_TRUE(engine->lidClosed.get());
    EXPECT_EQ(engine->ticks.get(), 3);
}

TEST_F(EngineTickTest, AHeartbeatThatCannotBeWrittenIsLoggedOnceAndAgainOnlyAfterItWorked)
{
    auto engine = active(withMode(Mode::off));
    // Matches only the start of the line, since what follows the bracket may differ from one
    // failure to the next.
    const auto failures = [this] {
        return std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
            return line.starts_with("Quorvello: couldn't write its heartbeat (");
        });
    };
    // A folder with something in it can neither be opened for writing as a file nor be replaced by
    // renaming a file over it.
    fs::create_directories(Heartbeat::file() / "in the way");
    ticks(3);
    EXPECT_EQ(failures(), 1);
    fs::remove_all(Heartbeat::file());
    ticks(1);
    EXPECT_EQ(beat(), nowSeconds());
    // The tick that worked left a regular file here, and no folder can be made under that path
    // until it is gone.
    fs::remove(Heartbeat::file());
    fs::create_directories(Heartbeat::file() / "in the way");
    ticks(2);
    EXPECT_EQ(failures(), 2);
}

TEST_F(EngineTickTest, TheHotspotIsLookedAtEveryFifthTick)
{
    auto engine = active();
    // The first part of the address goes in the top byte, which makes this 172.20.10.2. The u
    // suffix keeps the shift by 24 out of the sign bit of an int.
    network.addresses = std::vector<InterfaceAddress>{{"en0", (172u << 24) | (20u << 16) | (10u << 8) | 2u}};
    ticks(4);
    EXPECT_FALSE(engine->onHotspot.get());
    ticks(1);
    EXPECT_TRUE(engine->onHotspot.get());
    network.addresses = std::vector<InterfaceAddress>{};
    // Ticks 6 to 10: the lost address is noticed on the tenth.
    ticks(5);
    EXPECT_FALSE(engine->onHotspot.get());
}

} // namespace
} // namespace quorvello
