/*
 * Checks how CommandArgs reads numbers, booleans and texts out of a command's JSON arguments. Most
 * cases wrap one value under "key" and compare what the reader returns, with std::nullopt for a
 * value that is missing or does not fit. Numbers and booleans may also arrive as text, while a
 * text must be a JSON string and comes back unchanged.
 */
#include "commands/CommandArgs.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvello {
namespace {

// Wraps one value as the arguments of a command, so the tables below need to list only the value
// and its expected reading.
CommandArgs given(const Json& value)
{
    return CommandArgs(Json{{"key", value}});
}

TEST(CommandArgs, NumbersAreJsonNumbersOrWholeDecimalTextsNeverNegativeAndCapped)
{
    // The upper limit passed to num(). A larger finite number is lowered to it and not refused:
    // 20000 reads as 10080.
    const double cap = 10080;
    const struct {
        Json value;
        std::optional<double> read;
    } cases[] = {
        {90, 90},
        {1.5, 1.5},
        {"90", 90},
        {"1.5", 1.5},
        {"2e3", 2000},
        {"0x10", 16},            // as the C library reads numbers
        {true, 1},
        {false, 0},
        {20000, cap},            // lowered to the cap
        {1e300, cap},
        {"1e12", cap},
        {-0.0, 0},
        {"-0", 0},
        {" 90", std::nullopt},   // no leading blank
        {"90 ", std::nullopt},   // nothing left over
        {"90m", std::nullopt},
        {"", std::nullopt},
        {-5, std::nullopt},      // negative counts as missing
        {"-5", std::nullopt},
        {"inf", std::nullopt},   // not finite
        {"nan", std::nullopt},
        {nullptr, std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& [value, read] : cases) {
        const auto number = given(value).num("key", cap);
        EXPECT_EQ(number, read) << value.dump();
        // -0.0 == 0 is true, so the comparison above cannot tell the two zeros apart. The sign bit
        // can, and "-0" must come out as plain zero.
        if (number) {
            EXPECT_FALSE(std::signbit(*number)) << value.dump();
        }
    }
    EXPECT_EQ(CommandArgs(Json::object()).num("key", cap), std::nullopt);
    // A cap at the largest 32-bit integer keeps the result within that type's range: 1e12 becomes
    // 2147483647.
    EXPECT_EQ(given(1e12).num("key", std::numeric_limits<std::int32_t>::max()), 2147483647.0);
}

TEST(CommandArgs, BooleansAreBoolsOnOffWordsInAnyCaseOrWholeNumbers)
{
    // A number other than zero is true if it is whole, so 2 and -1 are true, while 0.5 is no
    // boolean at all. Words are matched without trimming, which is why " yes" gives nothing.
    const struct {
        Json value;
        std::optional<bool> read;
    } cases[] = {
        {true, true},           {false, false},         {"Yes", true},          {"ON", true},
        {"true", true},         {"1", true},            {"0", false},           {"Off", false},
        {"no", false},          {"FALSE", false},       {2, true},              {-1, true},
        {0, false},             {1.0, true},            {0.5, std::nullopt},    {"maybe", std::nullopt},
        {" yes", std::nullopt}, {"", std::nullopt},     {nullptr, std::nullopt}, {Json::array(), std::nullopt},
    };
    for (const auto& [value, read] : cases)
        EXPECT_EQ(given(value).boolean("key"), read) << value.dump();
}

TEST(CommandArgs, TextsAreJsonStringsAsTheyAre)
{
    EXPECT_EQ(given(" Slack \t").str("key"), " Slack \t");
    EXPECT_EQ(given("").str("key"), "");
    // No other type is turned into text: 42 is not read as "42".
    for (const Json& value : {Json(42), Json(true), Json(nullptr), Json::array({"a"})})
        EXPECT_EQ(given(value).str("key"), std::nullopt) << value.dump();
}

TEST(CommandArgs, AKeyIsThereWhateverItsValueAndArgumentsThatAreNoObjectAreNone)
{
    EXPECT_TRUE(given(nullptr).has("key"));
    EXPECT_FALSE(given(nullptr).has("other"));
    // The object with the key sits inside an array, so it must not be found.
    const CommandArgs none(Json::array({Json{{"key", 1}}}));
    EXPECT_FALSE(none.has("key"));
    // value() gives JSON null for an absent key as well as for a key set to null. Only has() tells
    // the two apart.
    EXPECT_EQ(none.value("key"), nullptr);
}

} // namespace
} // namespace quorvello
