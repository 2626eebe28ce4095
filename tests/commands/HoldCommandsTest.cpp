/*
 * Sends JSON commands that make and end holds, change the mode, put the Mac to sleep and schedule
 * a wake, then checks both the reply and what is left in the engine. Holds come either from a
 * command or straight from madeFor, which gives them ids a test can name. Expected end times are
 * worked out from the fixture's virtual clock, so they can be compared exactly. Tests that bind a
 * hold to a live process use a real child process and BoundHoldsTest, which first moves that clock
 * past the boot time.
 */
#include "commands/CommandCenterTest.h"

#include "core/IsoTime.h"
#include "support/ChildProcess.h"

#include <regex>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::CommandCenterTest;
using namespace std::chrono_literals;

const std::string needsSetup =
    "Quorvello needs its one-time setup first. Open Quorvello from the menu bar and click Continue.";

// The two optional ids are easy to swap: owner, the process that made the hold, comes first, and
// pid, the process it is bound to, second. The end time is left at its default.
Hold madeFor(const std::string& id, std::optional<std::int32_t> owner, std::optional<std::int32_t> pid, Time now)
{
    Hold hold;
    hold.id = id;
    hold.reason = "Work";
    hold.pid = pid;
    hold.created = now;
    hold.owner = owner;
    return hold;
}

// Keeps the list's order, so comparing the result also checks the order of the holds that remain.
std::vector<std::string> idsOf(const std::vector<Hold>& holds)
{
    std::vector<std::string> ids;
    for (const Hold& hold : holds)
        ids.push_back(hold.id);
    return ids;
}

// A hold bound to a process counts only when it was made since the machine booted: virtual time moves on to then.
struct BoundHoldsTest : CommandCenterTest {
    BoundHoldsTest()
    {
        // Lands one hour after boot: a clock three days behind moves on by 73 hours, and one
        // already past boot stays put. It happens in the constructor because holds take their
        // creation time from now() in the test body.
        if (const Time boot = Hold::bootTime(); now() <= boot)
            loop.advance(boot - now() + 1h);
    }
};

TEST_F(BoundHoldsTest, AHoldBoundToAProcessEndsWhenItIsGone)
{
    ChildProcess child;
    const Json reply = answer("hold", {{"pid", child.pid()}, {"reason", "Tests"}, {"owner", 77}, {"minutes", 20000}});
    ASSERT_EQ(engine->holds->size(), 1u);
    // Refers into the engine's own list, so it is read only before evaluate() empties that list.
    const Hold& made = engine->holds->front();
    EXPECT_TRUE(std::regex_match(made.id, std::regex("[0-9a-f]{8}"))) << made.id;
    EXPECT_EQ(made.pid, child.pid());
    EXPECT_EQ(made.owner, 77);
    // The 20000 minutes asked for are cut to 10080, which is seven days. The owner is stored but
    // does not appear in the reply.
    EXPECT_EQ(reply, success({{"hold",
                               {{"id", made.id},
                                {"reason", "Tests"},
                                {"until", IsoTime::format(now() + 10080min)},
                                {"pid", child.pid()}}}}));
    EXPECT_TRUE(engine->holding.get());

    child.kill();
    // The evaluation is what drops the hold of the dead process, and holding turns false in the
    // same call.
    engine->evaluate();
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_FALSE(engine->holding.get());
}

TEST_F(CommandCenterTest, AHoldNeedsTheSetupAndARunningProcessWhenAPidIsGiven)
{
    // 1 is refused although that process is always running. An explicit null is refused too, while
    // leaving pid out is allowed. 2147483647 is the largest 32-bit value and stands for a process
    // that does not exist.
    for (const Json& pid : {Json(1), Json(nullptr), Json("abc"), Json(-3), Json(0), Json(2147483647)})
        EXPECT_EQ(replyNow("hold", {{"pid", pid}}), failure("pid must be a running process id")) << pid.dump();
    // The setup is checked before the arguments: "abc" now gets the setup message instead of the
    // pid one.
    engine->setupReady = false;
    EXPECT_EQ(replyNow("hold", {{"pid", "abc"}}), failure(needsSetup));
    EXPECT_EQ(replyNow("wake"), failure(needsSetup));
    EXPECT_TRUE(engine->holds->empty());
}

TEST_F(CommandCenterTest, AHoldKeepsEightyCharactersOfItsReasonAndHasNoEndWithoutMinutes)
{
    const std::string reason(100, 'r');
    const Json reply = answer("hold", {{"reason", reason}, {"minutes", -5}, {"owner", -1}});
    ASSERT_EQ(engine->holds->size(), 1u);
    // Comparing the whole object shows that no "until" is present: -5 minutes means no end rather
    // than an error. An owner of -1 is likewise dropped, not refused.
    EXPECT_EQ(reply["hold"], (Json{{"id", engine->holds->front().id}, {"reason", std::string(80, 'r')}}));
    EXPECT_EQ(engine->holds->front().owner, std::nullopt);
    EXPECT_EQ(answer("hold")["hold"]["reason"], "Asked to stay awake");
}

TEST_F(CommandCenterTest, ReleaseEndsOneHoldByIdOrAllOfThem)
{
    const auto three = std::vector<Hold>{madeFor("aaaaaaaa", std::nullopt, std::nullopt, now()),
                                         madeFor("bbbbbbbb", std::nullopt, std::nullopt, now()),
                                         madeFor("cccccccc", std::nullopt, std::nullopt, now())};
    engine->holds = three;
    // An id wins over all: true, so one hold ends and the other two stay.
    EXPECT_TRUE(succeeds("release", {{"id", "bbbbbbbb"}, {"all", true}}, {{"released", 1}}));
    EXPECT_EQ(idsOf(engine->holds.get()), (std::vector<std::string>{"aaaaaaaa", "cccccccc"}));
    // An unknown id is a success that released nothing, not a failure.
    EXPECT_TRUE(succeeds("release", {{"id", "nothere"}}, {{"released", 0}}));

    const std::string refused = "id: the hold to end (see quorvello status), or all: true";
    // The text "true" and a numeric id do not count, so they get the same refusal as no arguments.
    // The number 1 does count as true for all, as the last release here shows.
    for (const Json& args : {Json::object(), Json{{"all", "true"}}, Json{{"all", false}}, Json{{"id", 7}}})
        EXPECT_EQ(replyNow("release", args), failure(refused)) << args.dump();
    EXPECT_EQ(engine->holds->size(), 2u);

    EXPECT_TRUE(succeeds("release", {{"all", 1}}, {{"released", 2}}));
    EXPECT_TRUE(engine->holds->empty());
}

TEST_F(BoundHoldsTest, AClientEndsOnlyTheHoldsItMadeOrThatAreBoundToIt)
{
    ChildProcess client;
    // One hold made by the client, one only bound to it, and one made by process 600 that the
    // client has no claim to.
    engine->holds = {madeFor("aaaaaaaa", client.pid(), std::nullopt, now()),
                     madeFor("bbbbbbbb", std::nullopt, client.pid(), now()),
                     madeFor("cccccccc", 600, std::nullopt, now())};
    EXPECT_EQ(replyNow("release_own", {{"id", "cccccccc"}, {"pid", client.pid()}}),
              failure("no hold cccccccc made by this session"));
    // Being bound to the client is enough, as this hold has no owner. The pid may also arrive as
    // decimal text.
    EXPECT_TRUE(
        succeeds("release_own", {{"id", "bbbbbbbb"}, {"pid", std::to_string(client.pid())}}, {{"released", 1}}));
    // Matches the owner of cccccccc. Repeating the call finds nothing left and still succeeds.
    EXPECT_TRUE(succeeds("release_pid", {{"pid", 600}}, {{"released", 1}}));
    EXPECT_TRUE(succeeds("release_pid", {{"pid", 600}}, {{"released", 0}}));
    EXPECT_EQ(idsOf(engine->holds.get()), std::vector<std::string>{"aaaaaaaa"});

    for (const Json& args :
         {Json{{"id", "aaaaaaaa"}}, Json{{"pid", client.pid()}}, Json{{"id", "aaaaaaaa"}, {"pid", -client.pid()}}})
        EXPECT_EQ(replyNow("release_own", args), failure("needs id and pid")) << args.dump();
    for (const Json& args : {Json::object(), Json{{"pid", -1}}, Json{{"pid", "me"}}})
        EXPECT_EQ(replyNow("release_pid", args), failure("needs pid")) << args.dump();
    EXPECT_EQ(engine->holds->size(), 1u);
}

TEST_F(CommandCenterTest, APhoneWakeHoldsForFiveMinutesToADayUnlessItCameLateToAnOpenMac)
{
    // 301 is just past the limit: the first case below has an age of 300 and still gets its hold.
    EXPECT_TRUE(succeeds("wake", {{"_age", 301}}, {{"skipped", "already awake"}}));
    EXPECT_TRUE(engine->holds->empty());

    // Without minutes the hold lasts 60. A closed lid lifts the age limit, so 5000 passes, and 2
    // minutes are raised to 5; 2000 are cut to 1440. In the last case the text "90" is read as
    // minutes, but the text "900" does not count as an age, or the wake would be skipped.
    const struct {
        Json args;
        bool lidClosed;
        Duration lasts;
    } cases[] = {
        {{{"_age", 300}}, false, 60min},
        {{{"_age", 5000}, {"minutes", 2}}, true, 5min},
        {{{"minutes", 2000}}, false, 1440min},
        {{{"minutes", "90"}, {"_age", "900"}}, false, 90min},
    };
    for (const auto& [args, lidClosed, lasts] : cases) {
        // Emptied for each case, so the size check below counts only this case's hold.
        engine->holds = {};
        engine->lidClosed = lidClosed;
        const Json reply = answer("wake", args);
        ASSERT_EQ(engine->holds->size(), 1u) << args.dump();
        EXPECT_EQ(reply["hold"]["reason"], "Woken from your phone") << args.dump();
        EXPECT_EQ(reply["hold"]["until"], IsoTime::format(now() + lasts)) << args.dump();
    }
}

TEST_F(CommandCenterTest, ModeAlwaysRunsForItsMinutesUntilItsHourOrUntilChanged)
{
    EXPECT_TRUE(succeeds("mode", {{"mode", "always"}}));
    EXPECT_EQ(engine->config->mode, Mode::on);
    EXPECT_EQ(engine->onUntil(), std::nullopt);

    // Letter case does not matter, and half a minute is raised to a whole one.
    EXPECT_TRUE(succeeds("mode", {{"mode", "ALWAYS ON"}, {"minutes", 0.5}}));
    EXPECT_EQ(engine->onUntil(), now() + 1min);

    // 12:00 UTC now: seven o'clock is tomorrow's, and the hour wins over the minutes.
    EXPECT_TRUE(succeeds("mode", {{"mode", "on"}, {"until_hour", 7.9}, {"minutes", 30}}));
    // The fraction of the hour is dropped: 7.9 means 07:00, not 07:54 or 08:00.
    EXPECT_EQ(engine->onUntil(), *IsoTime::parse("2025-03-02T07:00:00Z"));
}

TEST_F(CommandCenterTest, SleepNowEndsEveryHold)
{
    // This hold is not bound to a process, so sleep_now itself has to end it.
    engine->holds = {madeFor("aaaaaaaa", 500, std::nullopt, now())};
    EXPECT_TRUE(succeeds("sleep_now"));
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_TRUE(engine->snoozed.get());
}

TEST_F(CommandCenterTest, AWakeIsScheduledOnceWakesAreSetUpAndClearedWithoutThem)
{
    engine->wakeReady = false;
    const std::string needsSetUp =
        "Scheduled wakes need Set Up to run again (Settings › General › Set Up), once, after this update.";
    EXPECT_EQ(replyNow("wake_at", {{"time", "07:30"}}), failure(needsSetUp));
    // Sets the length that is checked after the loop. The later calls pass none and leave it
    // alone.
    engine->setWake(now() + 2h, 45);
    for (const char* off : {"OFF", "None", "cancel"}) {
        // Scheduled anew each round, since the word before has just cleared it. Clearing works
        // even while wakeReady is false.
        engine->setWake(now() + 2h, std::nullopt);
        EXPECT_TRUE(succeeds("wake_at", {{"time", off}}, {{"wakeAt", nullptr}})) << off;
        EXPECT_EQ(engine->config->wakeAt, std::nullopt) << off;
    }
    EXPECT_EQ(engine->config->wakeForMinutes, 45) << "clearing keeps the wake's length";

    // The expected replies have a narrow no-break space (U+202F) before AM and PM; an ordinary
    // space would not match.
    engine->wakeReady = true;
    // 12:00 UTC now: half past seven is tomorrow's, written for people in the C locale.
    EXPECT_TRUE(succeeds("wake_at", {{"time", "7:30"}, {"minutes", "20.9"}},
                         {{"wakeAt", "Mar 2, 2025, 7:30\u202fAM"}}));
    EXPECT_EQ(engine->config->wakeAt, unixSeconds(*IsoTime::parse("2025-03-02T07:30:00Z")));
    // The text "20.9" is read as a number and its fraction dropped.
    EXPECT_EQ(engine->config->wakeForMinutes, 20);
    // 5400 seconds after 12:00 is 13:30, and 5000 minutes are cut to a day, 1440.
    EXPECT_TRUE(succeeds("wake_at", {{"time", unixSeconds(now()) + 5400}, {"minutes", 5000}},
                         {{"wakeAt", "Mar 1, 2025, 1:30\u202fPM"}}))
        << "a number is read as its decimal text";
    EXPECT_EQ(engine->config->wakeAt, unixSeconds(now()) + 5400);
    EXPECT_EQ(engine->config->wakeForMinutes, 1440);
    EXPECT_TRUE(succeeds("wake_at", {{"time", unixSeconds(now()) + 5400.5}},
                         {{"wakeAt", "Mar 1, 2025, 1:30\u202fPM"}}));
    // The half second is kept in the config although the reply shows only minutes.
    EXPECT_EQ(engine->config->wakeAt, unixSeconds(now()) + 5400.5);

    const Time scheduled = fromUnixSeconds(*engine->config->wakeAt);
    // A missing time or one of the wrong type gets the shorter message. Text or a number that
    // gives no usable time gets the one with "(24-hour)", and that includes a moment only 30
    // seconds ahead.
    for (const Json& time : {Json(nullptr), Json(true), Json::array()})
        EXPECT_EQ(replyNow("wake_at", {{"time", time}}), failure("time: HH:MM, off, or Unix seconds")) << time.dump();
    EXPECT_EQ(replyNow("wake_at", Json::object()), failure("time: HH:MM, off, or Unix seconds"));
    for (const Json& time : {Json("7pm"), Json(unixSeconds(now()) + 30), Json("")})
        EXPECT_EQ(replyNow("wake_at", {{"time", time}}), failure("time: HH:MM (24-hour), off, or Unix seconds"))
            << time.dump();
    EXPECT_EQ(engine->config->wakeAt, unixSeconds(scheduled)) << "a refused time changes nothing";
}

} // namespace
} // namespace quorvello
