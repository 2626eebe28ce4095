// The savings ledger on virtual time: the apps' baselines, the watts and watt-hours saved while closed, and the
// record each finished lid-closed period leaves in the savings history.
#include "engine/EngineTest.h"

#include "platform/PowerModeRestore.h"
#include "platform/StateFiles.h"

#include <chrono>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::EngineTest;

// Follows the ledger from samples of app power to a finished record. Samples build a baseline for
// each app, accumulateSavings takes a targeted app's present draw from its baseline and adds the
// result up over virtual time, and finishSession turns the receipt and the counter into a record
// and clears the counter. The tests write the engine's fields directly between these calls, so
// order matters: a baseline must be sampled before its app is targeted, and time advanced before
// watt-hours can grow.
AppUsage app(const std::string& id, double watts)
{
    AppUsage usage;
    usage.id = id;
    usage.name = id;
    usage.watts = watts;
    return usage;
}

struct SavingsLedgerTest : EngineTest {
    std::shared_ptr<Engine> engine = deciding();

    // A sample of per-app power taken into the baselines.
    void sampled(std::vector<AppUsage> apps)
    {
        // Replaces the sample and updates the baselines in one go. A test that wants the draw to
        // change against an unchanged baseline assigns engine->apps itself.
        engine->apps = std::move(apps);
        engine->updateBaseline();
    }
    double baseline(const std::string& id) const { return engine->baseline->at(id); }
};

TEST_F(SavingsLedgerTest, BaselinesFollowTheAppsLeftAloneOnly)
{
    sampled({app("/Applications/Mail.app", 4), app("/Applications/Safari.app", 2), app("node", 9)});
    EXPECT_DOUBLE_EQ(baseline("/Applications/Mail.app"), 4) << "the first sample as it is";
    EXPECT_FALSE(engine->baseline->contains("node")) << "no baseline outside an app";

    // Targeted before the next sample, or Safari's 0 W would be blended in and pull its baseline
    // from 2 down to 1.4.
    engine->targeted = {{"/Applications/Safari.app", AppRule::pause}};
    sampled({app("/Applications/Mail.app", 2), app("/Applications/Safari.app", 0)});
    // A new sample weighs 0.3 and the old baseline 0.7, so 4 W followed by 2 W gives 3.4 W.
    EXPECT_DOUBLE_EQ(baseline("/Applications/Mail.app"), 0.3 * 2 + 0.7 * 4);
    EXPECT_DOUBLE_EQ(baseline("/Applications/Safari.app"), 2) << "kept while it is paused";

    sampled({});
    EXPECT_EQ(engine->baseline->size(), 2u) << "apps gone from the sample keep theirs";
}

TEST_F(SavingsLedgerTest, TheSavingNowAndTheWattHoursItAddsUp)
{
    const std::string slowed = "/Applications/Docker.app";
    sampled({app(slowed, 5)});
    // Assigned without updateBaseline, so the baseline stays at 5 W and a draw of 6 W makes the
    // saving -1 W.
    engine->apps = {app(slowed, 6)};
    engine->targeted = {{slowed, AppRule::slow}};

    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->liveSavingW.get(), -1) << "drawing more than its baseline";
    EXPECT_DOUBLE_EQ(engine->sessionWh.get(), 0) << "the first step has nothing to integrate";
    // The first step still notes its time, which the next one needs to know how long to integrate
    // over.
    EXPECT_EQ(engine->lastSavingSample.get(), now());
    loop.advance(30s);
    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->sessionWh.get(), -30.0 / 3600) << "a negative saving shrinks the Wh";

    engine->apps = {app(slowed, 3)};
    loop.advance(30s);
    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->liveSavingW.get(), 2);
    // The whole interval counts at the saving found at its end: 2 W for 30 s adds 0.0167 Wh to the
    // -0.0083 before, with no averaging against the earlier -1 W.
    EXPECT_DOUBLE_EQ(engine->sessionWh.get(), -30.0 / 3600 + 2.0 * 30 / 3600);

    engine->apps = {};
    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->liveSavingW.get(), 0) << "a targeted app missing from the sample adds nothing";
}

TEST_F(SavingsLedgerTest, TheMeasuredTotalStandsForTheSessionOnceItChangesSomething)
{
    engine->powerEffects = {{"total", 4.2}};
    sampled({app("/Applications/Mail.app", 3)});
    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->liveSavingW.get(), 0) << "nothing targeted, Low Power Mode not ours: the per-app sum";

    engine->targeted = {{"/Applications/Mail.app", AppRule::pause}};
    // The per-app sum would be 3 W here, the baseline of 3 less 0, so 4.2 can only come from the
    // measured total.
    engine->apps = {app("/Applications/Mail.app", 0)};
    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->liveSavingW.get(), 4.2) << "whatever the per-app figures say";

    // With the targets cleared first, the marker file alone has to bring the measured total in.
    engine->targeted = {};
    StateFiles::writeAtomically("lowpowermode 0", PowerModeRestore::marker());
    engine->accumulateSavings();
    EXPECT_DOUBLE_EQ(engine->liveSavingW.get(), 4.2) << "Low Power Mode switched on by the app";
}

// Active engines, whose records go to stats.json.
struct FinishedSessionTest : EngineTest {
    std::shared_ptr<Engine> engine = start(false);

    // A period that began `closedFor` ago with 80 % and 1.5 Wh saved so far.
    void closed(Duration closedFor)
    {
        Receipt period;
        period.closedAt = now() - closedFor;
        period.startPercent = 80;
        period.agentName = "Claude Code";
        engine->receipt = period;
        engine->sessionWh = 1.5;
        engine->liveSavingW = 3;
    }
    // The sleep request is cleared along with the figures; left behind, it would cut short the
    // awake part of the next period.
    void counterAtZero() const
    {
        EXPECT_EQ(engine->sessionWh.get(), 0);
        EXPECT_EQ(engine->liveSavingW.get(), 0);
        EXPECT_EQ(engine->sleepInfo.get(), std::nullopt);
    }
};

TEST_F(FinishedSessionTest, AnAwakePeriodIsRecordedAndSavedAShortOneIsNot)
{
    // Too short for a record, but the counter is cleared all the same, so its 1.5 Wh can't run
    // into the next period.
    closed(20s);
    engine->finishSession(now());
    EXPECT_TRUE(engine->stats->sessions.empty());
    counterAtZero();

    closed(90s);
    // The receipt has no end percentage, so the record takes the battery's 71 % at the finish.
    engine->battery = testing::onBattery(71);
    engine->finishSession(now());
    counterAtZero();
    // The two values of 1.5 are unrelated: 90 s are 1.5 minutes, and the 1.5 Wh come from the
    // counter that closed() set.
    const SavingsStats::Session expected{.date = now() - 90s,
                                         .closedMinutes = 1.5,
                                         .whSaved = 1.5,
                                         .sleptMinutes = 0,
                                         .whAvoided = 0,
                                         .startPercent = 80,
                                         .endPercent = 71,
                                         .agent = "Claude Code"};
    ASSERT_EQ(engine->stats->sessions, std::vector{expected});
    EXPECT_EQ(engine->stats->allTimeWhSaved, 1.5);
    EXPECT_EQ(SavingsStats::load(), engine->stats.get()) << "saved with the record";
}

TEST_F(FinishedSessionTest, TheAwakePartEndsAtTheSleepRequestAndSleepingAvoidsWhatTheBatteryHeld)
{
    engine->fullWh = 70;
    closed(60min);
    // The request came 10 minutes after the lid closed, and the record splits there: 10 minutes
    // awake and 50 asleep. The receipt's sleptAt, a minute later, shows that the Mac slept but
    // doesn't move the split.
    engine->sleepInfo = Engine::SleepRequest{now() - 50min, 5};
    Receipt slept = *engine->receipt.get();
    slept.sleptAt = now() - 49min;
    slept.endPercent = 60;
    engine->receipt = slept;
    engine->finishSession(now());
    ASSERT_EQ(engine->stats->sessions.size(), 1u);
    const auto& session = engine->stats->sessions[0];
    EXPECT_DOUBLE_EQ(session.closedMinutes, 10);
    EXPECT_DOUBLE_EQ(session.sleptMinutes, 50);
    // 5 W over 50/60 h is about 4.17 Wh, well under the 42 Wh that 60 % of 70 Wh comes to, so the
    // limit doesn't apply.
    EXPECT_NEAR(session.whAvoided, 4.17, 0.005) << "5 W for 50 min, below 60 % of 70 Wh";
    counterAtZero();

    // Asked to sleep with 1 % left: no more avoided than the battery held.
    closed(60min);
    engine->sleepInfo = Engine::SleepRequest{now() - 50min, 5};
    slept.closedAt = now() - 60min;
    slept.endPercent = 1;
    // Replaces the receipt that closed() has just planted, keeping only its counter. 1 % of 70 Wh
    // is 0.7 Wh, less than the 4.17 the sleep would otherwise count for.
    engine->receipt = slept;
    engine->finishSession(now());
    EXPECT_DOUBLE_EQ(engine->stats->sessions.at(1).whAvoided, 0.7);

    // Asked, but the Mac never slept.
    closed(60min);
    engine->sleepInfo = Engine::SleepRequest{now() - 50min, 5};
    // This receipt has no sleptAt, so the 50 minutes after the request count neither as awake nor
    // as slept.
    engine->finishSession(now());
    const auto& awake = engine->stats->sessions.at(2);
    EXPECT_DOUBLE_EQ(awake.closedMinutes, 10);
    EXPECT_EQ(awake.sleptMinutes, 0);
    EXPECT_EQ(awake.whAvoided, 0);
}

TEST_F(FinishedSessionTest, NothingWithoutAReceiptAndNoRecordFromAPassiveEngine)
{
    engine->sessionWh = 2;
    engine->finishSession(now());
    EXPECT_EQ(engine->sessionWh.get(), 2) << "no receipt, nothing changed";

    // closed() works on whichever engine the fixture holds, so the period below belongs to the
    // passive one. Its counter is cleared as usual, but neither the history nor the file gets a
    // record.
    engine = deciding();
    closed(10min);
    engine->finishSession(now());
    EXPECT_TRUE(engine->stats->sessions.empty());
    EXPECT_FALSE(StateFiles::exists(SavingsStats::file()));
    counterAtZero();
}

} // namespace
} // namespace quorvello
