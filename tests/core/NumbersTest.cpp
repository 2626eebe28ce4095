/*
 * Checks that numbers are written and read alike whatever the process locale is. Two of the tests
 * switch LC_NUMERIC to a locale with a decimal comma, which affects the whole process, and set it
 * back to "C" at their end so that later tests are not touched. The readers take a text only as a
 * whole and give an empty result otherwise.
 */
#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string_view>
#include <utility>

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
    EXPECT_EQ(Numbers::plain(85.0), "85");
    EXPECT_EQ(Numbers::plain(7.3), "7.3");
    // Never an exponent, however small or large the value.
    EXPECT_EQ(Numbers::plain(2.5e-7), "0.00000025");
    EXPECT_EQ(Numbers::plain(1e21), "1000000000000000000000");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Numbers, ReadsOnlyWholeDecimalNumbers)
{
    EXPECT_EQ(Numbers::parseInteger("4711"), 4711);
    EXPECT_EQ(Numbers::parseInteger("-3"), -3);
    // The last one has twenty digits and does not fit 64 bits.
    for (const char* bad : {"", " 1", "1 ", "1.5", "0x10", "+1", "99999999999999999999"})
        EXPECT_FALSE(Numbers::parseInteger(bad)) << bad;

    EXPECT_EQ(Numbers::parseUnsigned("18446744073709551615"), 18446744073709551615ull);
    // The last one is 2^64, one past the largest value. A minus sign is refused and not wrapped
    // around.
    for (const char* bad : {"", "-1", "+1", "1 ", "18446744073709551616"})
        EXPECT_FALSE(Numbers::parseUnsigned(bad)) << bad;
}

TEST(Numbers, ReadsFloatingPointNumbersAsTheCLocaleWritesThem)
{
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::pair<const char*, double> good[] = {
        {"12.9", 12.9}, {"-3", -3}, {"+1e3", 1000}, {".5", 0.5}, {"7.", 7}, {"0x1p4", 16},
    };
    for (const auto& [text, value] : good)
        EXPECT_EQ(Numbers::parseDouble(text), value) << text;
    EXPECT_EQ(Numbers::parseDouble("inf"), std::numeric_limits<double>::infinity());
    // Several of these begin with a valid number, so stopping at the first odd character is not
    // enough.
    for (const char* bad : {"", " 1", "1 ", "12,9", "1e", "20%", "ten", "1.2.3"})
        EXPECT_FALSE(Numbers::parseDouble(bad)) << bad;
    // The length is given so that the NUL is part of the text. The literal is split because "\01"
    // would be a single octal escape.
    EXPECT_FALSE(Numbers::parseDouble(std::string_view("5\0" "1", 3)));
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
} // namespace quorvello
