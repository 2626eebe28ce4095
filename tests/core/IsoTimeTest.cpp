#include "core/IsoTime.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(IsoTime, WritesUtcWithWholeSeconds)
{
    EXPECT_EQ(IsoTime::format(fromUnixSeconds(1740863045.75)), "2025-03-01T21:04:05Z");
    EXPECT_EQ(IsoTime::format(fromUnixSeconds(0)), "1970-01-01T00:00:00Z");
}

TEST(IsoTime, ReadsZuluAndOffsetsAndRefusesEverythingElse)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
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
    };
    for (const auto& c : cases) {
        auto parsed = IsoTime::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(unixSeconds(*parsed), *c.seconds) << c.text;
        }
    }
}

} // namespace
} // namespace quorvello
