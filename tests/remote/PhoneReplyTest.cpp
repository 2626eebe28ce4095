/*
 * Checks how a command's reply and a panel snapshot are shaped into one message for the phone:
 * which keys of the reply are kept, and what is left out when the compact JSON is over 2,800
 * bytes. The trimming tests fill a panel up to a chosen size, shape it and compare what is left.
 * Read in order they follow the steps: suggested apps, surplus agents and holds, figures, watched
 * apps from the end, and the warnings last. The final test seals a shaped reply and holds the
 * envelope to 4,096 bytes.
 */
#include "remote/RemoteCrypto.h"

#include "commands/Wire.h"
#include "core/Files.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using RemoteCrypto::phoneReply;

// Counted on the compact JSON before sealing. The envelope is larger, which the last test checks
// against its own limit.
constexpr std::size_t budget = 2'800;
const Json ok = {{"ok", true}};

// Length in bytes of the text as it is sent, so a character outside ASCII counts for more than
// one.
std::size_t size(const Json& shaped)
{
    return Wire::compact(shaped).size();
}

// The panel with its "detail" filled up so that the reply to `reply` with it is exactly `bytes` long.
Json sizedTo(Json panel, std::size_t bytes, const Json& reply = ok)
{
    panel["detail"] = "";
    // Measured with an empty "detail" and then filled up with one-byte letters: if the bare reply
    // took 900 bytes and 2,801 were asked for, 1,901 are added. The bare reply must itself be
    // within the budget, or it would already be trimmed when measured.
    const std::size_t bare = size(phoneReply(reply, panel, "panel"));
    panel["detail"] = std::string(bytes - bare, 'd');
    return panel;
}

Json watchEntry(const std::string& name, bool on)
{
    return {{"id", "/Applications/" + name + ".app"}, {"name", name}, {"on", on}};
}

Json agents(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", "agent-" + std::to_string(i)}, {"name", "Agent " + std::to_string(i)}});
    return list;
}

// A snapshot with some of everything that the trimming touches.
Json fullPanel()
{
    return {
        {"ok", true},
        {"watch", {watchEntry("Xcode", true), watchEntry("Slack", false), watchEntry("Docker", true),
                   {{"id", "odd"}, {"on", "yes"}}, Json::object()}},
        {"agents", agents(6)},
        {"holds", {"Nightly build", "Tests"}},
        {"savings", {{"apps", 4.6}, {"total", 6.1}}},
        {"savingsUnclear", {"audio"}},
        {"weekLine", "12 sessions · ≈148 Wh saved"},
        {"drawLine", "Uses ≈8.6 W closed · 19 W open"},
        {"figureCaption", "left with lid closed"},
        {"warnings", {std::string(150, 'w')}},
    };
}

TEST(PhoneReply, ASnapshotWithinTheBudgetIsKeptWhole)
{
    // Exactly 2,800 bytes still counts as within the budget.
    const Json panel = sizedTo(fullPanel(), budget);
    const Json shaped = phoneReply(ok, panel, "panel");
    EXPECT_EQ(size(shaped), budget);
    EXPECT_EQ(shaped, Json({{"ok", true}, {"panel", panel}}));
}

TEST(PhoneReply, OneByteOverLosesTheSuggestedAppsFirst)
{
    const Json panel = sizedTo(fullPanel(), budget + 1);
    const Json shaped = phoneReply(ok, panel, "panel");
    Json expected = panel;
    // Only entries whose "on" is the boolean true stay. Slack goes, and so do the entry with "yes"
    // and the empty one.
    expected["watch"] = {watchEntry("Xcode", true), watchEntry("Docker", true)};
    EXPECT_EQ(shaped["panel"], expected);
}

TEST(PhoneReply, ThenTheAgentsBeyondFourAndTheHolds)
{
    for (const int count : {6, 3}) {
        Json panel = fullPanel();
        // With nothing but a watched app in the list, the first step frees nothing and the next
        // one has to act.
        panel["watch"] = {watchEntry("Xcode", true)};
        panel["agents"] = agents(count);
        panel = sizedTo(panel, budget + 20);   // the holds alone are worth more than 20 bytes
        const Json shaped = phoneReply(ok, panel, "panel")["panel"];
        EXPECT_EQ(shaped["agents"], agents(std::min(count, 4))) << count;
        // With six agents, dropping the last two frees 68 bytes, more than the 20 needed, yet the
        // holds go as well: both belong to one step. With three agents the holds alone make up the
        // difference.
        EXPECT_FALSE(shaped.contains("holds")) << count;
        EXPECT_TRUE(shaped.contains("savings")) << count;
    }
}

TEST(PhoneReply, ThenTheFiguresInTheirOrderUntilItFits)
{
    // No holds, no surplus agents and no suggested apps, so the steps before the figures have
    // nothing to take.
    Json panel = fullPanel();
    panel.erase("holds");
    panel["agents"] = agents(2);
    panel["watch"] = {watchEntry("Xcode", true)};
    panel = sizedTo(panel, budget + 20);   // "savings" alone is worth more than 20 bytes
    const Json shaped = phoneReply(ok, panel, "panel")["panel"];
    EXPECT_FALSE(shaped.contains("savings"));
    for (const char* kept : {"savingsUnclear", "weekLine", "drawLine", "figureCaption"})
        EXPECT_TRUE(shaped.contains(kept)) << kept;
    EXPECT_LE(size(phoneReply(ok, panel, "panel")), budget);
}

TEST(PhoneReply, ThenTheWatchedAppsFromTheEndThenTheWarnings)
{
    Json panel = {{"ok", true}, {"agents", agents(1)}, {"warnings", {std::string(150, 'w'), "short"}}};
    panel["watch"] = {watchEntry("Xcode", true), watchEntry("Docker", true), watchEntry("Cursor", true)};
    const Json third = watchEntry("Cursor", true);

    // One entry's worth over: the last one goes, the warnings stay whole.
    Json shaped = phoneReply(ok, sizedTo(panel, budget + Wire::compact(third).size()), "panel")["panel"];
    EXPECT_EQ(shaped["watch"], Json({watchEntry("Xcode", true), watchEntry("Docker", true)}));
    EXPECT_EQ(shaped["warnings"][0], std::string(150, 'w'));

    // Too much even without watched apps: the list stays, empty, and the warnings are cut once, last.
    shaped = phoneReply(ok, sizedTo(panel, budget + 400), "panel")["panel"];
    EXPECT_EQ(shaped["watch"], Json::array());
    EXPECT_EQ(shaped["warnings"], Json({std::string(120, 'w'), "short"}));
}

TEST(PhoneReply, WarningsAreCutByCharacters)
{
    // One character to the reader, but five code points and 18 bytes. Cutting by bytes or code
    // points would keep fewer than 120 of them and could split one.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string warning;
    for (int i = 0; i < 130; ++i)
        warning += family;
    // The "detail" alone fills the budget, which forces the trimming all the way to the warnings.
    Json panel = {{"ok", true}, {"warnings", {warning}}, {"detail", std::string(budget, 'd')}};
    std::string first120;
    for (int i = 0; i < 120; ++i)
        first120 += family;
    EXPECT_EQ(phoneReply(ok, panel, "panel")["panel"]["warnings"][0], first120);
}

TEST(PhoneReply, KeepsOnlyTheRepliesKeysThePhoneUses)
{
    const Json panel = {{"ok", true}, {"mode", "auto"}};
    // Of this reply "status" and "extra" are dropped, while "next" reaches the phone.
    const Json powerTest = {{"ok", true}, {"next", "Close the lid"}, {"status", {{"a", 1}}}, {"extra", 2}};
    EXPECT_EQ(phoneReply(powerTest, panel, "power_test"),
              Json({{"ok", true}, {"next", "Close the lid"}, {"panel", panel}}));

    // An error reply still carries the snapshot.
    const Json failed = {{"ok", false}, {"error", "no such preset"}};
    EXPECT_EQ(phoneReply(failed, panel, "preset"),
              Json({{"ok", false}, {"error", "no such preset"}, {"panel", panel}}));

    EXPECT_EQ(phoneReply(Json::object(), panel, "mode"), Json({{"panel", panel}})) << "no \"ok\" given, none made";
}

TEST(PhoneReply, SchemaSendsTheSettingsRowsInsteadOfTheSnapshot)
{
    const Json reply = {
        {"ok", true},
        {"status", "x"},
        {"settings",
         {{{"key", "mode"}, {"type", "enum"}, {"allowed", {"off", "auto", "on"}}, {"value", "auto"}, {"help", "…"}},
          {{"label", "no known key"}}}},
    };
    // Each row keeps only the keys the phone knows, here without "help". A row with none of them
    // becomes an empty object rather than vanishing. No "panel" is added.
    EXPECT_EQ(phoneReply(reply, Json::object(), "schema"),
              Json({{"ok", true},
                    {"settings",
                     {{{"key", "mode"}, {"type", "enum"}, {"allowed", {"off", "auto", "on"}}, {"value", "auto"}},
                      Json::object()}}}));
    // Settings that aren't a list become an empty one, and the error is kept beside it.
    EXPECT_EQ(phoneReply({{"ok", false}, {"error", "e"}, {"settings", "no list"}}, {{"ok", true}}, "schema"),
              Json({{"ok", false}, {"error", "e"}, {"settings", Json::array()}}));
}

TEST(PhoneReply, AWorstCaseSnapshotFitsOneRelayMessageOnceSealed)
{
    const Json panel = Json::parse(*Files::read(QUORVELLO_WORST_CASE_PANEL));
    // Makes sure that the file still needs trimming; otherwise the test would prove nothing.
    ASSERT_GT(size(Json({{"ok", true}, {"panel", panel}})), budget);
    Json shaped = phoneReply(ok, panel, "mode");
    EXPECT_LE(size(shaped), budget);

    // "re" and "t" are added after the shaping, so the budget doesn't count them. The envelope
    // must have room for them even with an id of 64 characters.
    shaped["re"] = std::string(64, 'n');
    shaped["t"] = 4'102'444'800;   // 2100-01-01
    const auto key = RemoteCrypto::keyFromText(*RemoteCrypto::newKey());
    const auto envelope = RemoteCrypto::seal(*key, RemoteCrypto::topics(*key).reply, Wire::compact(shaped));
    ASSERT_TRUE(envelope);
    EXPECT_LE(envelope->size(), 4'096u);
}

} // namespace
} // namespace quorvello
