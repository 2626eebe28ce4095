/*
 * Pins down the words that CommandCenter::parseMode and parsePreset take. The first two tests walk
 * tables of words with the value each must give; the last one walks words for which the parsers
 * must give no value.
 */
#include "commands/CommandCenter.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(WordParsers, ReadEveryModeWordInAnyCaseWithBlanksForUnderscores)
{
    // Several words lead to one mode: "on", "always" and "ALWAYS ON" all give Mode::on, the last
    // because case is ignored and its blank counts as an underscore.
    const std::pair<const char*, Mode> words[] = {
        {"off", Mode::off},         {"auto", Mode::auto_},  {"when_busy", Mode::auto_}, {"When Busy", Mode::auto_},
        {"BUSY", Mode::auto_},      {"on", Mode::on},       {"always", Mode::on},       {"ALWAYS ON", Mode::on},
        {"Always_On", Mode::on},
    };
    for (const auto& [word, mode] : words)
        EXPECT_EQ(CommandCenter::parseMode(word), mode) << word;
}

TEST(WordParsers, ReadEveryPresetWord)
{
    const std::pair<const char*, Preset> words[] = {
        {"longest", Preset::longest},     {"battery", Preset::longest}, {"longest_battery", Preset::longest},
        {"Max Battery", Preset::longest}, {"max", Preset::longest},     {"Balanced", Preset::balanced},
        {"speed", Preset::speed},         {"full", Preset::speed},      {"full speed", Preset::speed},
    };
    for (const auto& [word, preset] : words)
        EXPECT_EQ(CommandCenter::parsePreset(word), preset) << word;
}

TEST(WordParsers, TrimNothingAndKnowNoOtherWord)
{
    // A leading blank becomes "_auto"; a hyphen is not a blank; stored words of other settings are no modes.
    for (const char* word : {" auto", "auto ", "when-busy", "", "always\ton", "none", "ön"})
        EXPECT_FALSE(CommandCenter::parseMode(word)) << word;
    // "max-battery" fails where "Max Battery" passes above, since only a blank stands for the
    // underscore; "maxbattery" shows that the separator can't be left out.
    for (const char* word : {"max-battery", " balanced", "fast", "leave", "maxbattery"})
        EXPECT_FALSE(CommandCenter::parsePreset(word)) << word;
}

} // namespace
} // namespace quorvello
