#include "core/Utf8.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(Utf8, ValidatesAndRepairs)
{
    EXPECT_TRUE(Utf8::isValid("Ид-7 ✓ 🙂"));
    EXPECT_TRUE(Utf8::isValid(""));
    EXPECT_FALSE(Utf8::isValid("a\xff"));
    EXPECT_FALSE(Utf8::isValid("\xc3"));           // cut short
    EXPECT_FALSE(Utf8::isValid("\xed\xa0\x80"));   // a surrogate
    EXPECT_EQ(Utf8::repaired("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf8::repaired("Ид"), "Ид");
}

} // namespace
} // namespace quorvello
