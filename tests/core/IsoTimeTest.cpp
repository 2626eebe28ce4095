/*
 * Tests the way between text and time points: IsoTime writes and reads dates, and timeAt joins
 * seconds and nanoseconds. Both tables go up to the ends of what a time point holds, a 64-bit
 * count of nanoseconds from 1970, and one step beyond. What lies outside must come back empty
 * rather than wrapped around to some other date.
 */
#include "core/IsoTime.h"

#include "core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

namespace quorvello {
namespace {

TEST(IsoTime, WritesUtcWithWholeSeconds)
{
    // The fraction is dropped, not rounded: 5.75 seconds are written as 05.
    EXPECT_EQ(IsoTime::format(fromUnixSeconds(1740863045.75)), "2025-03-01T21:04:05Z");
    EXPECT_EQ(IsoTime::format(fromUnixSeconds(0)), "1970-01-01T00:00:00Z");
}

TEST(IsoTime, ReadsZuluAndOffsetsAndRefusesEverythingElse)
{
    struct Case {
        const char* text;
        std::optional<long long> seconds;
    };
    // The offset is taken off to reach UTC: 22:04:05+01:00 and 16:34:05-04:30 are both 21:04:05Z.
    // The range counts after that step: 00:13:43+00:01 is 00:12:43Z, one second too early, though
    // its own digits would fit.
    const Case cases[] = {
        {"2025-03-01T21:04:05Z", 1740863045},
        {"2025-03-01T22:04:05+01:00", 1740863045},
        {"2025-03-01T16:34:05-04:30", 1740863045},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2025-03-01T21:04:05.250Z", std::nullopt},
        {"2025-03-01T21:04:05", std::nullopt},
        {"2025-03-01 21:04:05Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T21:04:05+0100", std::nullopt},
        {"", std::nullopt},
        // The first and the last whole second that a time point holds, and those just beyond, offsets included.
        {"1677-09-21T00:12:44Z", -9223372036},
        {"1677-09-21T01:12:44+01:00", -9223372036},
        {"1677-09-21T00:12:43Z", std::nullopt},
        {"1677-09-21T00:13:43+00:01", std::nullopt},
        {"2262-04-11T23:47:16Z", 9223372036},
        {"2262-04-11T23:46:16-00:01", 9223372036},
        {"2262-04-11T23:47:17Z", std::nullopt},
        {"2262-04-11T23:46:17-00:01", std::nullopt},
        // Far out: a hold made in 7239, the first and the last day four digits write.
        {"7239-12-17T06:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"9999-12-31T23:59:59-23:59", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = IsoTime::parse(c.text);
        // This must stop the case on a mismatch, as c.seconds is read below whenever parsed holds
        // a time.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, Time(std::chrono::seconds(*c.seconds)));
            // An offset is not kept: format() writes Z, and reading that must give the same
            // instant.
            EXPECT_EQ(IsoTime::parse(IsoTime::format(*parsed)), parsed) << "written back as read";
        }
    }
}

TEST(TimeAt, ATimeIsMadeOnlyWhereATimePointHoldsIt)
{
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    struct Case {
        long long seconds;
        long long nanoseconds;
        std::optional<long long> since;
    };
    // -1 s and 999'999'999 ns make -1 ns. Upwards, 854'775'807 ns past 9223372036 s reach the
    // largest 64-bit count and one more has no time; downwards the end lies one further. That
    // smallest count is written as a subtraction because its digits without the sign don't fit the
    // type.
    const Case cases[] = {
        {0, 0, 0},
        {1740863045, 250'000'000, 1740863045'250'000'000},
        {-1, 999'999'999, -1},
        {9223372036, 854'775'807, 9223372036'854'775'807},
        {9223372036, 854'775'808, std::nullopt},
        {9223372037, 0, std::nullopt},
        {-9223372036, -854'775'808, -9223372036'854'775'807 - 1},
        {-9223372037, 0, std::nullopt},
        {166303864800, 0, std::nullopt},
        {std::numeric_limits<long long>::max(), 0, std::nullopt},
        {std::numeric_limits<long long>::min(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.seconds << " s " << c.nanoseconds << " ns");
        const auto made = timeAt(seconds(c.seconds), nanoseconds(c.nanoseconds));
        ASSERT_EQ(made.has_value(), c.since.has_value());
        if (made) {
            EXPECT_EQ(made->time_since_epoch(), nanoseconds(*c.since));
        }
    }
}

} // namespace
} // namespace quorvello
