/*
 * Loads libc and calls strlen through the pointer found, typed by decltype. An unknown function
 * gives null; a library that cannot be loaded tests false, names itself in failure() and gives
 * null for lookups too.
 */
#include "core/SystemLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvello {
namespace {

TEST(SystemLibrary, FindsTypedFunctionsAndSaysWhatIsMissing)
{
    const SystemLibrary c("libc.so.6");
    ASSERT_TRUE(c) << c.failure();
    const auto length = c.find<decltype(::strlen)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(c.find<decltype(::strlen)>("quorvello_no_such_function"), nullptr);

    const SystemLibrary missing("libquorvello-no-such-library.so.1");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.failure().find("libquorvello-no-such-library.so.1"), std::string::npos) << missing.failure();
    EXPECT_EQ(missing.find<decltype(::strlen)>("strlen"), nullptr);
}

} // namespace
} // namespace quorvello
