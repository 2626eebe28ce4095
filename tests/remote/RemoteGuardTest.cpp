/*
 * Takes one guard through a timeline of commands at the exact edges of its rules: the length of an
 * id, the age of a command, replays and the number accepted in a minute. Every step compares the
 * guard with a copy made just before, since a refusal must change nothing and an acceptance must
 * be recorded. The other tests take the ids it has seen through their file, read back by Python as
 * well as by the guard itself, and give it files it cannot use.
 */
#include "remote/RemoteGuard.h"

#include "support/Prelude.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvello {
namespace {

using namespace testing::prelude;

const std::string tooOld = "too old or from the future (check the phone's clock)";
const std::string tooMany = "too many commands, wait a minute";

// One command at `at` seconds into the timeline, sent `sentAgo` seconds before the Mac's clock (negative: ahead).
struct Step {
    double at;
    std::string id;
    double sentAgo;
    double maxAge;
    std::optional<std::string> refusal;
};

TEST(RemoteGuard, Timeline)
{
    // 64 characters is the longest id taken; one more makes it bad.
    const std::string longest(64, 'i');
    // The largest age comes with each call: 7,200 s is fine for "wake" with its 10,800 but would
    // be too old under 300. Three of these steps pass, which is what the 27 below build on.
    std::vector<Step> steps = {
        {0, "", 0, 300, "bad id"},
        {0, longest + "i", 1e6, 300, "bad id"},   // checked before the time
        {0, longest, 300, 300, std::nullopt},      // exactly the largest age
        {0, "b", 300.5, 300, tooOld},
        {0, "c", -60, 300, std::nullopt},          // exactly 60 s ahead
        {0, "d", -60.5, 300, tooOld},
        {1, "c", 0, 300, "already handled"},
        {1, "wake", 7'200, 10'800, std::nullopt},
    };
    // 27 more make 30 within the minute.
    for (int i = 0; i < 27; ++i)
        steps.push_back({2, "r" + std::to_string(i), 0, 300, std::nullopt});
    // At 60.5 s the two acceptances from second 0 no longer count, which leaves 28 and room for
    // "x". The 10,860 s are 10,800 and 60: a command stamped 60 s ahead with the largest age used
    // here stays in date just that long, so its id must not be forgotten sooner.
    const std::vector<Step> later = {
        {30, "x", 0, 300, tooMany},
        {30, "c", 0, 300, "already handled"},      // a replay is a replay, even at the limit
        {60, "x", 0, 300, tooMany},                // the first two are exactly 60 s old: they still count
        {60.5, "x", 0, 300, std::nullopt},         // refused before, so not remembered
        {10'860, "c", 0, 300, "already handled"},  // remembered for exactly 10,860 s
        {10'860.5, "c", 0, 300, std::nullopt},
    };
    steps.insert(steps.end(), later.begin(), later.end());

    const double start = 1'700'000'000;
    RemoteGuard guard;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id.substr(0, 8) + " at " + std::to_string(step.at));
        const Time now = fromUnixSeconds(start + step.at);
        const RemoteGuard before = guard;
        // The first argument is the phone's time and the last the Mac's. With sentAgo at -60 the
        // command is stamped a minute after now.
        EXPECT_EQ(guard.check(start + step.at - step.sentAgo, step.id, step.maxAge, now), step.refusal);
        if (step.refusal) {
            EXPECT_EQ(guard.seen, before.seen) << "a refusal leaves no trace";
            EXPECT_EQ(guard.recent, before.recent);
        } else {
            // What is kept is the Mac's time of acceptance, not the time the phone stamped on the
            // command.
            EXPECT_EQ(guard.seen.at(step.id), now);
            EXPECT_EQ(guard.recent.back(), now);
        }
    }
    EXPECT_EQ(guard.recent.size(), 1u) << "the minute's acceptances went when the last command passed";
}

class RemoteGuardFile : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(RemoteGuardFile, SeenIdsSurviveInSecondsSince2001)
{
    RemoteGuard guard;
    // A quarter of a second is exact in binary, so it can be compared after the trip through the
    // file.
    ASSERT_EQ(guard.check(1'700'000'000, "n-1", 300, fromUnixSeconds(1'700'000'000.25)), std::nullopt);
    ASSERT_EQ(guard.check(1'700'000'000, "n-2", 300, fromUnixSeconds(1'700'000'001)), std::nullopt);
    ASSERT_TRUE(guard.save());

    const std::string text = readText(RemoteGuard::file());
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // Python reads the file on its own terms, so a mistake made alike in saving and loading would
    // still show. The year 2001 starts at Unix second 978,307,200, so n-1 is stored as
    // 721,692,800.25.
    const auto python = runPython(R"(
import datetime, json, sys
epoch = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
for id, seconds in sorted(json.load(open(sys.argv[1], encoding="utf-8")).items()):
    print(id, (epoch + datetime.timedelta(seconds=seconds)).isoformat())
)",
                                  {RemoteGuard::file().string()});
    ASSERT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, "n-1 2023-11-14T22:13:20.250000+00:00\nn-2 2023-11-14T22:13:21+00:00\n");

    const RemoteGuard loaded = RemoteGuard::load();
    EXPECT_EQ(loaded.seen, guard.seen);
    // The acceptances of the last minute are not saved, so a loaded guard starts that count from
    // nothing.
    EXPECT_TRUE(loaded.recent.empty());
}

TEST_F(RemoteGuardFile, AnythingButAnObjectOfNumbersGivesAnEmptyGuard)
{
    EXPECT_TRUE(RemoteGuard::load().seen.empty()) << "missing";
    // One value that is not a number spoils the whole file: "a" is not kept when "b" is a string.
    for (const char* text : {"[]", R"([{"a":1}])", R"({"a":1,"b":"2"})", "{", ""}) {
        writeText(RemoteGuard::file(), text);
        EXPECT_TRUE(RemoteGuard::load().seen.empty()) << text;
    }
}

} // namespace
} // namespace quorvello
