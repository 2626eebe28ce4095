/*
 * Checks the text of the recent sessions list. One test turns sessions into their one-line
 * summaries, the other checks which sessions are listed, their order and their labels. Both build
 * their input with session(). Labels count days back from a given time, so the second test fixes
 * the time zone, the locale and the present.
 */
#include "settings/RecentSessions.h"

#include "core/IsoTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using Session = SavingsStats::Session;

// Leaves date and agent as Session sets them by default; the listing test fills them in itself.
Session session(double closedMinutes, std::optional<int> start, std::optional<int> end, double sleptMinutes)
{
    Session s;
    s.closedMinutes = closedMinutes;
    s.sleptMinutes = sleptMinutes;
    s.startPercent = start;
    s.endPercent = end;
    return s;
}

TEST(RecentSessions, OneLinePerSession)
{
    struct Case {
        Session session;
        const char* line;
    };
    // Use is start minus end, so 80 to 68 reads 12%; a rise or a missing reading drops that part.
    // Sleep is mentioned at 0.51 minutes but not at 0.5.
    const Case cases[] = {
        {session(125, 80, 68, 30), "2 h 5 min closed · used 12% · then slept"},
        {session(125, 68, 80, 0), "2 h 5 min closed"},
        {session(125, std::nullopt, std::nullopt, 0), "2 h 5 min closed"},
        {session(125, 80, std::nullopt, 0), "2 h 5 min closed"},
        {session(45, 70, 70, 0), "45 min closed · used 0%"},
        {session(45, 70, 69, 0.5), "45 min closed · used 1%"},
        {session(45, 70, 69, 0.51), "45 min closed · used 1% · then slept"},
        {session(0.4, std::nullopt, std::nullopt, 0), "1 min closed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentSessions::sessionLine(c.session), c.line);
}

TEST(RecentSessions, TheEightNewestFirstEachLabelledByItsDateAndAgent)
{
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    const Time now = *IsoTime::parse("2025-03-12T15:00:00Z");
    std::vector<Session> sessions;
    EXPECT_TRUE(RecentSessions::newestFirst(sessions).empty());
    // Added oldest first, so index 9 is one day old and index 2 eight days old.
    for (int day = 10; day >= 1; --day) {
        Session s = session(60, std::nullopt, std::nullopt, 0);
        s.date = now - std::chrono::days(day);
        if (day % 2 == 1)
            s.agent = "Claude Code";
        sessions.push_back(s);
    }
    const auto listed = RecentSessions::newestFirst(sessions);
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(listed.front(), sessions[9]);
    EXPECT_EQ(listed.back(), sessions[2]);
    EXPECT_EQ(RecentSessions::label(listed[0], now), "Yesterday · Claude Code");
    EXPECT_EQ(RecentSessions::label(listed[1], now), "2 days ago");
    EXPECT_EQ(RecentSessions::label(listed[6], now), "Last week · Claude Code");
    EXPECT_EQ(RecentSessions::label(listed[7], now), "Last week");
}

} // namespace
} // namespace quorvello
