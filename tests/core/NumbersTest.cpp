#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>

namespace quorvello {
namespace {

TEST(Numbers, FormatsWithoutTheLocale)
{
    // A locale with a decimal comma must not leak into the texts.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(Numbers::shortest(85.0), "85");
    EXPECT_EQ(Numbers::shortest(7.3), "7.3");
    EXPECT_EQ(Numbers::shortest(-0.25), "-0.25");
    EXPECT_EQ(Numbers::fixed(2.0, 1), "2.0");
    EXPECT_EQ(Numbers::fixed(2.54, 1), "2.5");
    EXPECT_EQ(Numbers::fixed(12.345, 0), "12");
    EXPECT_EQ(Numbers::integer(-4711), "-4711");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Numbers, ReadsOnlyWholeDecimalNumbers)
{
    EXPECT_EQ(Numbers::parseInteger("4711"), 4711);
    EXPECT_EQ(Numbers::parseInteger("-3"), -3);
    for (const char* bad : {"", " 1", "1 ", "1.5", "0x10", "+1", "99999999999999999999"})
        EXPECT_FALSE(Numbers::parseInteger(bad)) << bad;
}

} // namespace
} // namespace quorvello
