/*
 * Checks how config.json's text becomes a Config and how a Config is written back. Decoding starts
 * from the defaults and takes over what it can use, so most tests compare whole records and would
 * notice a field that changed by accident. Encoding is checked by reading the text back, and also
 * on the raw text and Json, since a round trip alone would not notice a wrong spelling that both
 * directions share.
 */
#include "platform/Config.h"

#include "support/Printers.h"
#include "support/Repeated.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <regex>

namespace quorvello {

namespace {

using testing::repeated;

// Seven user-perceived characters: an emoji sequence of five code points, a letter with two combining marks and
// five plain letters, so a cut by bytes or by code points gives another text than a cut by characters.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
// Ten repeats are 70 characters, and the decoder keeps 64 of them: nine whole repeats make 63, and
// the family, as one character, is the 64th.
const std::string sevenCharacters = family + "a\u0301\u0323" + "bcdef";

// expect changes a default Config into the wanted one, so an empty function says that the text
// leaves every default as it was.
struct DecodeCase {
    std::string json;
    std::function<void(Config&)> expect;
};

TEST(Config, DecodesTolerantly)
{
    // Ranges clamp, but choices do not: a quietMinutes of 500 becomes 240 and a batteryFloor of
    // 1e3 becomes 80, while a checkInMinutes of 20 is dropped for the default. Times of 0 or below
    // are dropped as well. Each key is judged alone, so a bad one does not spoil its neighbours.
    const DecodeCase cases[] = {
        {"{}", [](Config&) {}},
        // Clamps, at both ends.
        {R"({"quietMinutes": 0, "batteryFloor": -5, "wakeForMinutes": 1})",
         [](Config& c) { c.quietMinutes = 1; c.batteryFloor = 0; c.wakeForMinutes = 5; }},
        {R"({"quietMinutes": 500, "batteryFloor": 95, "wakeForMinutes": 5000})",
         [](Config& c) { c.quietMinutes = 240; c.batteryFloor = 80; c.wakeForMinutes = 1440; }},
        // Whole-valued numbers count as integers, also when written with a fraction or an exponent.
        {R"({"quietMinutes": 10.0, "batteryFloor": 1e3, "wakeForMinutes": 60})",
         [](Config& c) { c.quietMinutes = 10; c.batteryFloor = 80; c.wakeForMinutes = 60; }},
        {R"({"checkInMinutes": 20})", [](Config&) {}},
        {R"({"checkInMinutes": 15})", [](Config& c) { c.checkInMinutes = 15; }},
        {R"({"checkInMinutes": 60.0})", [](Config& c) { c.checkInMinutes = 60; }},
        // Mistyped or fractional values keep the defaults; so does a whole number too big for an integer.
        {R"({"quietMinutes": "10", "batteryFloor": 7.5, "wakeForMinutes": 1e300, "checkInMinutes": "15"})",
         [](Config&) {}},
        {R"({"heatGuard": 1, "onlyOnPower": "yes", "hotkey": false, "chimeSound": 5, "ntfyTopic": ["a"]})",
         [](Config& c) { c.hotkey = false; }},
        {R"({"mode": null, "preset": null, "batteryFloor": null, "alwaysUntil": null})", [](Config&) {}},
        // Stored words are exact: neither case nor command words apply in the file.
        {R"({"mode": "Auto"})", [](Config&) {}},
        {R"({"mode": "always", "preset": "max_battery"})", [](Config&) {}},
        {R"({"mode": "off", "preset": "speed", "menuBarText": "timeLeft", "appearance": "dark"})",
         [](Config& c) {
             c.mode = Mode::off; c.preset = Preset::speed; c.menuBarText = MenuBarText::timeLeft;
             c.appearance = AppearanceChoice::dark;
         }},
        {R"({"menuBarText": "timeleft", "appearance": "Dark"})", [](Config&) {}},
        {R"({"modeBeforeAlways": "on"})", [](Config&) {}},
        {R"({"modeBeforeAlways": "off"})", [](Config& c) { c.modeBeforeAlways = Mode::off; }},
        {R"({"alwaysUntil": 0, "wakeAt": -3})", [](Config&) {}},
        {R"({"alwaysUntil": "1700000000", "wakeAt": true})", [](Config&) {}},
        {R"({"alwaysUntil": 1700000000.5, "wakeAt": 1700003600})",
         [](Config& c) { c.alwaysUntil = 1700000000.5; c.wakeAt = 1700003600; }},
        {R"({"ntfyTopic": ")" + repeated(sevenCharacters, 10) + R"("})",
         [](Config& c) { c.ntfyTopic = repeated(sevenCharacters, 9) + family; }},
        // A list or map with one bad entry keeps its default as a whole.
        {R"({"appRules": {"com.example.a": "pause", "com.example.b": "stop"}})", [](Config&) {}},
        {R"({"appRules": {"com.example.a": "pause", "com.example.b": "leave"}})",
         [](Config& c) { c.appRules = {{"com.example.a", AppRule::pause}, {"com.example.b", AppRule::leave}}; }},
        {R"({"watchedApps": [{"id": "/Applications/Foo.app", "name": "Foo"}, {"id": "node"}]})", [](Config&) {}},
        {R"({"watchedApps": [{"id": "node", "name": "node"}]})", [](Config& c) { c.watchedApps = {{"node", "node"}}; }},
        {R"({"customAgents": [{"name": "a", "executables": ["a"]}, {"name": "b"}]})", [](Config&) {}},
        {R"({"customAgents": [{"name": "a", "executables": ["a"], "idleWatts": "high"}]})", [](Config&) {}},
        {R"({"customAgents": [{"name": "a", "executables": ["a", "a2"], "idleWatts": 0.3}, {"name": "b",
            "executables": []}]})",
         [](Config& c) { c.customAgents = {{"a", {"a", "a2"}, 0.3}, {"b", {}, std::nullopt}}; }},
        {R"({"trackOnly": ["codex", 3]})", [](Config&) {}},
        {R"({"trackOnly": ["codex", "app:/Applications/Foo.app"]})",
         [](Config& c) { c.trackOnly = {"codex", "app:/Applications/Foo.app"}; }},
        // Keys the record does not know are ignored.
        {R"({"futureSetting": 1, "countRequests": false})", [](Config& c) { c.countRequests = false; }},
    };
    for (const auto& [json, expect] : cases) {
        Config want;
        expect(want);
        // decode returns an optional, and an empty one equals no Config, so each case also
        // requires that decoding succeeded.
        EXPECT_EQ(Config::decode(json), want) << json;
    }
}

TEST(Config, DecodesOnlyAnObject)
{
    // The texts are of two kinds: valid JSON that is not an object, such as "5" or a string
    // holding braces, and text that does not parse, such as the empty one or the object with a
    // trailing comma.
    for (const char* text : {"[]", "[{}]", "null", "5", "\"{}\"", "", "{", "{\"mode\": \"on\",}"})
        EXPECT_FALSE(Config::decode(text)) << text;
    EXPECT_FALSE(Config::fromJson(Json::array()));
}

// The top-level keys of config.json's text, in the order written.
std::vector<std::string> writtenKeys(const std::string& text)
{
    // The pattern relies on an indent of two spaces: multiline lets ^ match at each line, and the
    // keys of nested objects are indented further and so do not match.
    static const std::regex key(R"re(^  "([A-Za-z]+)": )re", std::regex::multiline);
    std::vector<std::string> keys;
    // The iterator refers to the text and the pattern without copying them, so both have to live
    // as long as the loop.
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it)
        keys.push_back((*it)[1]);
    return keys;
}

// The numbers lie within what the decoder accepts, such as 12 for quietMinutes in 1 to 240 and 30
// for batteryFloor in 0 to 80; otherwise they would be clamped and the record read back would
// differ. The three optional fields are set too, which makes every key appear in the text.
Config everythingSet()
{
    Config config;
    config.mode = Mode::on;
    config.preset = Preset::longest;
    config.lowPowerWhileClosed = false;
    config.quietMinutes = 12;
    config.batteryFloor = 30;
    config.onlyOnPower = true;
    config.watchedApps = {{"/Applications/Foo.app", "Foo"}, {"make", "make"}};
    config.appRules = {{"com.example.music", AppRule::leave}, {"com.example.chat", AppRule::slow}};
    // One agent with idleWatts and one without, to cover both written forms.
    config.customAgents = {{"Bot", {"bot", "bot-cli"}, 0.25}, {"Plain", {"plain"}, std::nullopt}};
    config.menuBarText = MenuBarText::timeLeft;
    config.appearance = AppearanceChoice::light;
    config.chimeSound = "Ping";
    config.ntfyTopic = "quorvello-\U0001F600-topic";
    config.trackOnly = {"codex"};
    // A quarter is exact in binary, so the value can be compared for equality after it has been
    // through text.
    config.alwaysUntil = 1700000000.25;
    config.modeBeforeAlways = Mode::auto_;
    config.checkInMinutes = 30;
    config.wakeAt = 1700003600;
    config.wakeForMinutes = 90;
    config.hotspotAutomatic = true;
    return config;
}

TEST(Config, EncodesEveryFieldSortedAndReadsItBack)
{
    const Config config = everythingSet();
    const auto text = config.encoded();
    ASSERT_TRUE(text);
    EXPECT_EQ(Config::decode(*text), config);

    const auto keys = writtenKeys(*text);
    // These are the 34 keys of a default Config plus the three optional ones, so a new field
    // changes both this count and the one in the next test.
    EXPECT_EQ(keys.size(), 37u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << *text;

    const Json written = Json::parse(*text);
    EXPECT_EQ(written["mode"], "on");
    EXPECT_EQ(written["modeBeforeAlways"], "auto");
    EXPECT_EQ(written["preset"], "longest");
    EXPECT_EQ(written["appRules"], (Json{{"com.example.chat", "slow"}, {"com.example.music", "leave"}}));
    // An agent without idleWatts is written without the key, not with a null.
    EXPECT_EQ(written["customAgents"][1], (Json{{"name", "Plain"}, {"executables", {"plain"}}}));
    EXPECT_EQ(written["alwaysUntil"], 1700000000.25);
}

TEST(Config, WritesTheOptionalFieldsOnlyWhenSet)
{
    const auto text = Config().encoded();
    ASSERT_TRUE(text);
    const auto keys = writtenKeys(*text);
    EXPECT_EQ(keys.size(), 34u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The keys have to be absent altogether; reading the text back would not tell this from a
    // null, which decodes to the default too.
    for (const char* optional : {"alwaysUntil", "modeBeforeAlways", "wakeAt"})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), optional), 0) << optional;
    EXPECT_EQ(Config::decode(*text), Config());
}

TEST(Config, FailsToEncodeANumberJsonCannotHold)
{
    // JSON has no form for infinity or NaN.
    const double inf = std::numeric_limits<double>::infinity();
    // The last one hides the number inside a list entry, so the check has to reach nested values
    // too.
    const std::function<void(Config&)> spoilers[] = {
        [&](Config& c) { c.alwaysUntil = inf; },
        [&](Config& c) { c.wakeAt = std::numeric_limits<double>::quiet_NaN(); },
        [&](Config& c) { c.customAgents = {{"Bot", {"bot"}, -inf}}; },
    };
    for (const auto& spoil : spoilers) {
        Config config;
        spoil(config);
        // The failure already shows in toJson, and encoded passes it on as an empty result instead
        // of writing a text that lacks the value.
        EXPECT_FALSE(config.toJson());
        EXPECT_FALSE(config.encoded());
    }
}

} // namespace
} // namespace quorvello
