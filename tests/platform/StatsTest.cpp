/*
 * Checks how the savings history is added to, summed over a week, written as JSON and read back,
 * in a temporary home folder. The clock stands still unless a test advances it, so an expected
 * value can ask for the time again and match to the tick. A helper builds sessions with fixed
 * closed and slept minutes, and a test varies just the date and watt-hours it is about. Several
 * tests compare the object in memory with a fresh load, which shows that adding a session also
 * saves it.
 */
#include "platform/Stats.h"

#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/StateFiles.h"
#include "support/Prelude.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace quorvello {
namespace {

using namespace testing::prelude;

struct StatsTest : ::testing::Test {
    testing::TempHome home;
    // 1740830400 seconds since 1970.
    VirtualLoop clock{*IsoTime::parse("2025-03-01T12:00:00Z")};
    // Members are built in order: the clock has to exist before the host is given its address, and
    // it outlives the host on the way out.
    ScopedHost host{{.clock = &clock}};

    Time ago(Duration d) const { return clock.now() - d; }
    // Closed and slept minutes are the same for each session, so sums over sessions are multiples
    // of 30 and 10. The percentages and the agent stay unset.
    static SavingsStats::Session session(Time date, double whSaved, double whAvoided = 0)
    {
        SavingsStats::Session made;
        made.date = date;
        made.closedMinutes = 30;
        made.whSaved = whSaved;
        made.sleptMinutes = 10;
        made.whAvoided = whAvoided;
        return made;
    }
    // Lists whatever is in the state folder, so a file nobody expected fails the comparison. The
    // set makes the folder's own order irrelevant.
    static std::set<std::string> stateFiles()
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(StatsTest, AddingToAFullHistoryDropsTheOldestAndTheTotalsKeepCountingIt)
{
    SavingsStats stats;
    // Oldest first: i = 0 is dated 400 hours ago, i = 399 one hour ago.
    for (int i = 0; i < 400; ++i)
        stats.sessions.push_back(session(ago(std::chrono::hours(400 - i)), 1));
    // The totals differ on purpose from the sum of the 400 sessions. Adding 2.5 must give 1002.5;
    // a total worked out again from the sessions left would be 399 + 2.5 = 401.5.
    stats.allTimeWhSaved = 1000;
    stats.allTimeWhAvoided = 50;
    // A copy, not a reference, because add moves the elements of the vector.
    const auto secondOldest = stats.sessions[1];

    stats.add(session(clock.now(), 2.5, 4));
    ASSERT_EQ(stats.sessions.size(), 400u);
    EXPECT_EQ(stats.sessions.front(), secondOldest);
    EXPECT_EQ(stats.sessions.back(), session(clock.now(), 2.5, 4));
    EXPECT_EQ(stats.allTimeWhSaved, 1002.5);
    EXPECT_EQ(stats.allTimeWhAvoided, 54);
    EXPECT_EQ(SavingsStats::load(), stats) << "add saves what it holds";
}

TEST_F(StatsTest, TheWeekCountsOnlySessionsDatedWithinTheLastSevenDays)
{
    SavingsStats stats;
    // 604'800 s is exactly seven days and is already outside, as is one second more. Inside are 6
    // days 23 hours and one hour: 1.5 + 2 = 3.5 Wh saved, 0.5 + 1 = 1.5 avoided. The 100s would
    // show at once if an outside session were counted, and the oldest stands last, so the order of
    // the list must not matter.
    stats.sessions = {session(ago(604'800s), 100, 100), session(ago(6 * 24h + 23h), 1.5, 0.5),
                      session(ago(1h), 2, 1), session(ago(604'801s), 100, 100)};
    EXPECT_EQ(stats.week(clock.now()),
              (SavingsStats::Week{.wh = 3.5, .whAvoided = 1.5, .sleptMinutes = 20, .closedMinutes = 60, .count = 2}));
    EXPECT_EQ(SavingsStats{}.week(clock.now()), SavingsStats::Week{});
}

TEST_F(StatsTest, TheFileHoldsSortedKeysWholeSecondDatesAndOptionalKeysOnlyWhenSet)
{
    SavingsStats stats;
    // The 250 ms are dropped in the text, which says 12:00:00Z.
    stats.add(session(clock.now() + 250ms, 1.25));
    // Dated two hours before the first session but added after it: the file keeps the order of
    // adding and does not sort by date.
    auto full = session(ago(2h), 3);
    full.startPercent = 80;
    full.endPercent = 71;
    full.agent = "Claude Code";
    stats.add(full);

    // The whole text is compared, so key order, indentation and number form all count: minutes and
    // watt-hours are written with a decimal point, percentages as whole numbers. The total is 1.25
    // + 3 = 4.25.
    EXPECT_EQ(readText(SavingsStats::file()), R"({
  "allTimeWhAvoided": 0.0,
  "allTimeWhSaved": 4.25,
  "sessions": [
    {
      "closedMinutes": 30.0,
      "date": "2025-03-01T12:00:00Z",
      "sleptMinutes": 10.0,
      "whAvoided": 0.0,
      "whSaved": 1.25
    },
    {
      "agent": "Claude Code",
      "closedMinutes": 30.0,
      "date": "2025-03-01T10:00:00Z",
      "endPercent": 71,
      "sleptMinutes": 10.0,
      "startPercent": 80,
      "whAvoided": 0.0,
      "whSaved": 3.0
    }
  ]
})");
    // The dates read in the strict form other programs use for them.
    const auto python = testing::runPython(R"(
import datetime, json, sys
for s in json.load(open(sys.argv[1]))['sessions']:
    print(datetime.datetime.strptime(s['date'], '%Y-%m-%dT%H:%M:%SZ').isoformat())
)",
                                           {SavingsStats::file().string()});
    // strptime raises on a date in another form, such as one with a fraction, so the script ends
    // with a non-zero status and its error text explains the failure.
    EXPECT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, "2025-03-01T12:00:00\n2025-03-01T10:00:00\n");
}

TEST_F(StatsTest, AFileThatDoesNotDecodeLoadsEmptyAndIsKeptOnceBeforeTheNextAddReplacesIt)
{
    const std::string good = R"({"allTimeWhAvoided": 1, "allTimeWhSaved": 2, "sessions": [{"closedMinutes": 30,
        "date": "2025-02-27T08:00:00Z", "sleptMinutes": 0, "whAvoided": 1, "whSaved": 2}]})";
    writeText(SavingsStats::file(), good);
    ASSERT_EQ(SavingsStats::load().sessions.size(), 1u) << "the form the broken cases below depart from";

    // In order: a total is missing; a date has a fraction of a second; a session lacks whAvoided;
    // a percentage is not whole; the text is JSON but no object; the file has no content.
    const std::string broken[] = {
        R"({"allTimeWhAvoided": 1, "sessions": []})",
        R"({"allTimeWhAvoided": 1, "allTimeWhSaved": 2, "sessions": [{"closedMinutes": 30,
        "date": "2025-02-27T08:00:00.5Z", "sleptMinutes": 0, "whAvoided": 1, "whSaved": 2}]})",
        R"({"allTimeWhAvoided": 1, "allTimeWhSaved": 2, "sessions": [{"closedMinutes": 30,
        "date": "2025-02-27T08:00:00Z", "sleptMinutes": 0, "whSaved": 2}]})",
        R"({"allTimeWhAvoided": 1, "allTimeWhSaved": 2, "sessions": [{"closedMinutes": 30, "startPercent": 80.5,
        "date": "2025-02-27T08:00:00Z", "sleptMinutes": 0, "whAvoided": 1, "whSaved": 2}]})",
        "[]",
        "",
    };
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        // Clears the files of the round before, so the listing at the end shows this round's
        // alone.
        StateFiles::remove(StateFiles::dir());
        writeText(SavingsStats::file(), text, fs::perms(0640));
        auto stats = SavingsStats::load();
        EXPECT_EQ(stats, SavingsStats{});
        EXPECT_EQ(readText(SavingsStats::file()), text) << "loading leaves the file alone";

        // Worked out before add, while the clock still shows the second that goes into the name:
        // stats.broken-1740830400.json in the first round.
        const std::string copyName =
            "stats.broken-" + std::to_string(static_cast<long long>(unixSeconds(clock.now()))) + ".json";
        stats.add(session(clock.now(), 1));
        const fs::path copy = StateFiles::file(copyName);
        EXPECT_EQ(readText(copy), text);
        EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0640));
        EXPECT_EQ(SavingsStats::load(), stats);
        // One second later a further copy would get another name, so it would turn up in the
        // listing instead of hiding behind the first.
        clock.advance(1s);
        stats.add(session(clock.now(), 1));
        EXPECT_EQ(stateFiles(), (std::set<std::string>{copyName, "stats.json"}));
    }
}

TEST_F(StatsTest, AHistoryThatCannotBeKeptIsNotReplaced)
{
    writeText(SavingsStats::file(), "{}");
    // Takes the name that a copy made at this clock time would need.
    writeText(StateFiles::file("stats.broken-1740830400.json"), "an earlier copy");
    SavingsStats stats;
    stats.add(session(clock.now(), 1));
    EXPECT_EQ(readText(SavingsStats::file()), "{}") << "nothing is lost: the new value stays in memory";
    EXPECT_EQ(readText(StateFiles::file("stats.broken-1740830400.json")), "an earlier copy");

    // The next second's name is free, so now the copy is made and the file may be replaced.
    clock.advance(1s);
    stats.add(session(clock.now(), 1));
    EXPECT_EQ(readText(StateFiles::file("stats.broken-1740830401.json")), "{}");
    EXPECT_EQ(SavingsStats::load(), stats) << "the next save writes both sessions";
}

TEST_F(StatsTest, TwoPowerTestsAreOneWhenTheyFinishedAtTheSameTime)
{
    // The dates alone decide: the first pair differs in every figure and is equal, the second
    // differs only by one second and is not.
    const SavingsTest measured{.before = 9, .after = 6, .apps = {{"Slack", 2, 0}}, .date = clock.now(), .rules = {}};
    EXPECT_EQ(measured, (SavingsTest{.before = 12, .after = 11, .apps = {}, .date = clock.now(), .rules = {}}));
    EXPECT_NE(measured,
              (SavingsTest{.before = 9, .after = 6, .apps = {{"Slack", 2, 0}}, .date = ago(1s), .rules = {}}));
}

} // namespace
} // namespace quorvello
