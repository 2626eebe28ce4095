/*
 * Pins down how the option helpers read words: CLI::parseDuration turns text into minutes or an
 * empty result, and CLI::flag finds the word after a given name.
 */
#include "commands/CliOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvello {
namespace {

TEST(CliOptions, ParseDurationsInMinutes)
{
    // Units add up and a last number without a unit counts as minutes, so "1h30" is 60 + 30 = 90.
    // The sum is capped at 10080: "200h" would be 12000.
    const std::pair<const char*, double> good[] = {
        {"90", 90},     {"90m", 90},       {"1h30m", 90},   {"1h30", 90},     {"1.5h", 90},   {"5400s", 90},
        {"2H", 120},    {"45s", 0.75},     {"90s", 1.5},    {"1e3", 1000},    {".5h", 30},    {"1M30S", 1.5},
        {"200h", 10080}, {"20000", 10080}, {"10080", 10080}, {"1h1.2.3", 60}, {"+5", 5},      {"0.5", 0.5},
        {"1h0m", 60},   {"1h٣", 60},       // a trailing group that does not read is left out
    };
    for (const auto& [text, minutes] : good)
        EXPECT_EQ(CLI::parseDuration(text), minutes) << text;
}

TEST(CliOptions, RefuseWhatIsNoDuration)
{
    // A total of zero is no duration, hence "0h0m", and neither spaces nor signs inside are
    // skipped.
    for (const char* text : {"", "0", "-5", "0m", "h", "30mh", "10d", "1h 30m", " 90", "90 ", "\t5", "1:30", "nan",
                             "inf", "1e400", "٣h", "1,5h", "1h-5m", "m5", "..h", "0h0m"})
        EXPECT_FALSE(CLI::parseDuration(text)) << text;
}

TEST(CliOptions, FlagTakesTheWordAfterTheFirstMatch)
{
    // The first "--for" is both the value of "--reason" and a match of its own, because the search
    // does not step over values.
    const std::vector<std::string> words = {"--reason", "--for", "2h", "--for", "3h", "--json"};
    EXPECT_EQ(CLI::flag("--reason", words), "--for");
    EXPECT_EQ(CLI::flag("--for", words), "2h");
    EXPECT_EQ(CLI::flag("--json", words), std::nullopt);   // the last word has no value
    EXPECT_EQ(CLI::flag("--pid", words), std::nullopt);
    EXPECT_EQ(CLI::flag("--FOR", words), std::nullopt);    // names are compared exactly
    EXPECT_EQ(CLI::flag("--for", std::vector<std::string>{}), std::nullopt);
}

} // namespace
} // namespace quorvello
