/*
 * Pins down the table of settings that commands can read and change: its rows and their order, how
 * keys are found, how loose values are turned into booleans and numbers, and what each row accepts
 * or refuses. A change goes from a spelled key through SettingsSchema::spec() to the row's set(),
 * which either updates the Config and returns nothing, or returns a phrase saying what was
 * expected and leaves the Config alone. describe() is then checked against the same rows. Many
 * expectations rest on the defaults of Config, so changing a default can break tests here that do
 * not name it.
 */
#include "commands/SettingsSchema.h"

#include "support/Printers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvello {

namespace {

using Change = std::function<void(Config&)>;
using Problem = std::optional<std::string>;

// Throws on an unknown key instead of handing back null, so a mistyped or renamed key fails its
// test with the name in the message and does not crash the whole run.
const SettingSpec& row(const char* key)
{
    const SettingSpec* found = SettingsSchema::spec(key);
    if (!found)
        throw std::runtime_error(std::string("no setting ") + key);
    return *found;
}

TEST(SettingsSchema, HasTheRowsInOrder)
{
    // One row as it should be. The descriptions are left out: they only have to be non-empty,
    // apart from two that are compared word for word below.
    struct Expected {
        const char* key;
        const char* type;
        const char* category;
        std::vector<std::string> allowed;   // empty: none
    };
    const std::vector<std::string> onOff = {"on", "off"};
    // The order is part of the expectation, since describe() lists the settings in it and the last
    // test picks entries by index. A new setting needs a row here at its exact place, and the
    // count and indexes there adjusted.
    const Expected rows[] = {
        {"mode", "enum", "When to stay awake", {"auto", "on", "off"}},
        {"preset", "enum", "While the lid is closed", {"max_battery", "balanced", "full_speed"}},
        {"pause_simulators", "bool", "While the lid is closed", onOff},
        {"screen_off", "bool", "While the lid is closed", onOff},
        {"shut_down_simulators", "bool", "While the lid is closed", onOff},
        {"pause_background_audio", "bool", "While the lid is closed", onOff},
        {"check_in_minutes", "enum", "While asleep", {"0", "15", "30", "60"}},
        {"slow_builds", "bool", "While the lid is closed", onOff},
        {"pause_time_machine", "bool", "While the lid is closed", onOff},
        {"low_power", "bool", "While the lid is closed", onOff},
        {"lock_on_close", "bool", "While the lid is closed", onOff},
        {"battery_floor", "int", "Safety", {"0-80"}},
        {"heat_guard", "bool", "Safety", onOff},
        {"only_on_power", "bool", "Safety", onOff},
        {"quiet_minutes", "int", "When to stay awake", {"1-240"}},
        {"sleep_when_done", "bool", "When to stay awake", onOff},
        {"claude_app", "bool", "When to stay awake", onOff},
        {"downloads", "bool", "When to stay awake", onOff},
        {"notify_done", "bool", "Notifications", onOff},
        {"done_chime", "bool", "Notifications", onOff},
        {"ntfy_topic", "string", "Notifications", {}},
        {"menubar", "enum", "Appearance", {"none", "battery", "watts", "timeLeft", "timer"}},
        {"live_lid_icon", "bool", "Appearance", onOff},
        {"notch_island", "bool", "Appearance", onOff},
        {"show_in_dock", "bool", "Appearance", onOff},
        {"hotkey", "bool", "Appearance", onOff},
        {"appearance", "enum", "Appearance", {"system", "light", "dark"}},
    };
    const auto& all = SettingsSchema::all();
    // Must stop the test on a mismatch, because the loop below uses the same index for both tables
    // and would run past the end of the shorter one.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(all[i].key, rows[i].key);
        EXPECT_EQ(all[i].type, rows[i].type);
        EXPECT_EQ(all[i].category, rows[i].category);
        // A row without a list of allowed values is read as an empty list here, so this check
        // alone does not tell a missing list from an empty one.
        EXPECT_EQ(all[i].allowed.value_or(std::vector<std::string>{}), rows[i].allowed);
        EXPECT_FALSE(all[i].description.empty());
    }
    EXPECT_EQ(row("hotkey").description, "Ctrl+Alt+Super+A cycles the mode.");
    EXPECT_EQ(row("ntfy_topic").description, "ntfy.sh topic for phone alerts when work goes idle; empty turns them off.");
}

TEST(SettingsSchema, FindsKeysAsCallersSpellThem)
{
    // Case is ignored and a hyphen counts as an underscore. Some settings also answer to a second
    // name: "BATTERY-LIMIT" finds battery_floor, and "screen-off-no-lock" and
    // "screen_off_when_closed" both find screen_off.
    const std::pair<const char*, const char*> keys[] = {
        {"BATTERY-LIMIT", "battery_floor"},   {"battery_floor", "battery_floor"}, {"screen-off-no-lock", "screen_off"},
        {"screen_off_when_closed", "screen_off"}, {"Low_Power_Mode", "low_power"}, {"Quiet-Minutes", "quiet_minutes"},
        {"MODE", "mode"},
    };
    for (const auto& [spelled, key] : keys) {
        const SettingSpec* found = SettingsSchema::spec(spelled);
        ASSERT_TRUE(found) << spelled;
        EXPECT_EQ(found->key, key);
    }
    // Nothing is trimmed and a space does not count as an underscore, so " mode" and "screen off"
    // are unknown. The camelCase spelling used in config.json is not accepted either.
    for (const char* unknown : {"watched_apps", "app_rules", "batteryFloor", " mode", "", "screen off"})
        EXPECT_FALSE(SettingsSchema::spec(unknown)) << unknown;
}

TEST(SettingsSchema, EveryToggleSwitchesItsOwnField)
{
    // Pairs each key with its field, as the names do not always match: downloads switches
    // countRequests, and claude_app switches countClaudeApp. The bool rows heat_guard and
    // only_on_power are missing on purpose; they refuse some changes and are covered by the set
    // cases below.
    const std::pair<const char*, bool Config::*> toggles[] = {
        {"pause_simulators", &Config::pauseSimulators},
        {"screen_off", &Config::screenOffNoLock},
        {"shut_down_simulators", &Config::shutDownSimulators},
        {"pause_background_audio", &Config::pauseBackgroundAudio},
        {"slow_builds", &Config::slowBuildsWhileClosed},
        {"pause_time_machine", &Config::pauseTimeMachine},
        {"low_power", &Config::lowPowerWhileClosed},
        {"lock_on_close", &Config::lockOnClose},
        {"sleep_when_done", &Config::sleepWhenDone},
        {"claude_app", &Config::countClaudeApp},
        {"downloads", &Config::countRequests},
        {"notify_done", &Config::notifyDone},
        {"done_chime", &Config::doneChime},
        {"live_lid_icon", &Config::liveLidIcon},
        {"notch_island", &Config::notchIsland},
        {"show_in_dock", &Config::showInDock},
        {"hotkey", &Config::hotkey},
    };
    for (const auto& [key, field] : toggles) {
        SCOPED_TRACE(key);
        // Both directions are needed: one of the two equals the field's default, and for that
        // value a set() that did nothing would pass.
        for (const bool on : {true, false}) {
            Config config;
            Config want;
            want.*field = on;
            EXPECT_EQ(row(key).set(config, on ? "on" : "off"), std::nullopt);
            // Compares the whole Config and not just the field, so a row that also touched a
            // neighbour's field would fail.
            EXPECT_EQ(config, want);
            EXPECT_EQ(row(key).get(config), Json(on));
        }
    }
}

TEST(SettingsSchema, ReadsTheOtherRows)
{
    // Filled by hand and read back through get(), so the words are checked separately from set().
    // The stored names and the public ones differ for the preset: Preset::longest reads as
    // "max_battery" and Preset::speed as "full_speed".
    Config config;
    config.mode = Mode::on;
    config.preset = Preset::longest;
    config.checkInMinutes = 30;
    config.batteryFloor = 25;
    config.heatGuard = false;
    config.onlyOnPower = true;
    config.quietMinutes = 9;
    config.ntfyTopic = "alerts";
    config.menuBarText = MenuBarText::timeLeft;
    config.appearance = AppearanceChoice::dark;
    const std::pair<const char*, Json> values[] = {
        {"mode", "on"},          {"preset", "max_battery"}, {"check_in_minutes", 30}, {"battery_floor", 25},
        {"heat_guard", false},   {"only_on_power", true},   {"quiet_minutes", 9},     {"ntfy_topic", "alerts"},
        {"menubar", "timeLeft"}, {"appearance", "dark"},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(row(key).get(config), value) << key;
    config.preset = Preset::speed;
    EXPECT_EQ(row("preset").get(config), "full_speed");
}

// One call of set(): the Config is prepared by `before`, the value is given to the row, and the
// result is compared with `after`. An empty problem means that the value is accepted, even if it
// changes nothing.
struct SetCase {
    const char* key;
    Json value;
    Change before;
    Problem problem;
    Change after;   // on top of `before`; a refused value changes nothing
};

// Stands for a Config left as it is, both for starting from the defaults and for expecting no
// change.
const Change nothing = [](Config&) {};

TEST(SettingsSchema, AppliesValuesAndRefusesWithTheRowsPhrases)
{
    // These are fragments and not full sentences: set() returns only what the value has to be, and
    // the tests compare it to the letter.
    const char* const number0to80 = "a number 0-80";
    const char* const lowered = "to be lowered in Quorvello itself (it can only be raised from here)";
    const char* const turnedOff = "to be turned off in Quorvello's Settings (it can only be turned on from here)";
    const char* const onOrOff = "on or off";
    const char* const topicSet = "to be set in Quorvello's Settings (commands can only turn it off)";
    // Values are converted and clamped before the rules of the row are applied. A floor of 19.5
    // becomes 19, which is below 20 and so refused as lowering; -5 becomes 0, below the default of
    // 15, and is refused for the same reason; 95 becomes 80 and is accepted. For quiet_minutes
    // "1e3" is read as 1000 and clamped to 240, but "2e6" is too large to be read at all and gets
    // the phrase instead.
    const SetCase cases[] = {
        // The battery floor only goes up from here.
        {"battery_floor", "20%", nothing, {}, [](Config& c) { c.batteryFloor = 20; }},
        {"battery_floor", " 25 ", nothing, {}, [](Config& c) { c.batteryFloor = 25; }},
        {"battery_floor", "10", [](Config& c) { c.batteryFloor = 20; }, lowered, nothing},
        {"battery_floor", 19.5, [](Config& c) { c.batteryFloor = 20; }, lowered, nothing},
        {"battery_floor", -5, nothing, lowered, nothing},
        {"battery_floor", 95, nothing, {}, [](Config& c) { c.batteryFloor = 80; }},
        {"battery_floor", "lots", nothing, number0to80, nothing},
        {"battery_floor", "20 %", nothing, number0to80, nothing},
        {"battery_floor", 20, [](Config& c) { c.batteryFloor = 20; }, {}, nothing},
        {"battery_floor", true, [](Config& c) { c.batteryFloor = 0; }, {}, [](Config& c) { c.batteryFloor = 1; }},
        // The heat guard only goes on.
        {"heat_guard", "off", nothing, turnedOff, nothing},
        {"heat_guard", false, [](Config& c) { c.heatGuard = false; }, turnedOff, nothing},
        {"heat_guard", "on", [](Config& c) { c.heatGuard = false; }, {}, [](Config& c) { c.heatGuard = true; }},
        {"heat_guard", "maybe", nothing, onOrOff, nothing},
        // Only on power can be switched off from here only while it is off.
        {"only_on_power", "off", nothing, {}, nothing},
        {"only_on_power", "off", [](Config& c) { c.onlyOnPower = true; }, turnedOff, nothing},
        {"only_on_power", 0, [](Config& c) { c.onlyOnPower = true; }, turnedOff, nothing},
        {"only_on_power", "Yes", nothing, {}, [](Config& c) { c.onlyOnPower = true; }},
        {"only_on_power", "maybe", nothing, onOrOff, nothing},
        // The topic can only be cleared.
        {"ntfy_topic", " \t ", [](Config& c) { c.ntfyTopic = "alerts"; }, {}, [](Config& c) { c.ntfyTopic = ""; }},
        {"ntfy_topic", "", [](Config& c) { c.ntfyTopic = "alerts"; }, {}, [](Config& c) { c.ntfyTopic = ""; }},
        {"ntfy_topic", "mine", nothing, topicSet, nothing},
        {"ntfy_topic", 5, [](Config& c) { c.ntfyTopic = "alerts"; }, topicSet, nothing},
        {"ntfy_topic", false, [](Config& c) { c.ntfyTopic = "alerts"; }, topicSet, nothing},
        // Minutes are clamped; fractions cut off.
        {"quiet_minutes", 0, nothing, {}, [](Config& c) { c.quietMinutes = 1; }},
        {"quiet_minutes", "12.9", nothing, {}, [](Config& c) { c.quietMinutes = 12; }},
        {"quiet_minutes", "1e3", nothing, {}, [](Config& c) { c.quietMinutes = 240; }},
        {"quiet_minutes", "2e6", nothing, "a number 1-240", nothing},
        {"quiet_minutes", "soon", nothing, "a number 1-240", nothing},
        // The mode remembers where it came from when it goes to on.
        {"mode", "Always On", [](Config& c) { c.alwaysUntil = 5; }, {},
         [](Config& c) {
             // "Always On" is another spelling of "on". Coming from the default, auto, that mode
             // is remembered, and the old end time is cleared because this new stretch has none.
             c.mode = Mode::on;
             c.modeBeforeAlways = Mode::auto_;
             c.alwaysUntil.reset();
         }},
        {"mode", "on",
         [](Config& c) {
             // The mode is on already, so setting it again must change nothing: the end time
             // stays, and the remembered mode is still off. Overwriting it would make the mode
             // return to on itself.
             c.mode = Mode::on;
             c.modeBeforeAlways = Mode::off;
             c.alwaysUntil = 1700000000;
         },
         {}, nothing},
        {"mode", "busy",
         [](Config& c) {
             // Starts from a timed "on" with both extra fields filled, so the case can show that
             // leaving it clears them.
             c.mode = Mode::on;
             c.modeBeforeAlways = Mode::off;
             c.alwaysUntil = 1700000000;
         },
         {},
         [](Config& c) {
             // "busy" is another word for auto. Leaving on drops the remembered mode and the end
             // time, as neither has a meaning in auto.
             c.mode = Mode::auto_;
             c.modeBeforeAlways.reset();
             c.alwaysUntil.reset();
         }},
        {"mode", "off", nothing, {}, [](Config& c) { c.mode = Mode::off; }},
        {"mode", "sometimes", nothing, "auto, on or off", nothing},
        {"mode", true, nothing, "auto, on or off", nothing},
        {"preset", "Max Battery", nothing, {}, [](Config& c) { c.preset = Preset::longest; }},
        {"preset", "full", nothing, {}, [](Config& c) { c.preset = Preset::speed; }},
        {"preset", "fast", nothing, "max_battery, balanced or full_speed", nothing},
        {"check_in_minutes", 30, nothing, {}, [](Config& c) { c.checkInMinutes = 30; }},
        {"check_in_minutes", "15", nothing, {}, [](Config& c) { c.checkInMinutes = 15; }},
        {"check_in_minutes", 45, nothing, "0, 15, 30 or 60", nothing},
        {"check_in_minutes", "never", nothing, "0, 15, 30 or 60", nothing},
        // Stored words are matched exactly.
        {"menubar", "timeleft", nothing, "none, battery, watts, timeLeft, timer", nothing},
        {"menubar", "timeLeft", nothing, {}, [](Config& c) { c.menuBarText = MenuBarText::timeLeft; }},
        {"appearance", "Dark", nothing, "system, light or dark", nothing},
        {"appearance", "dark", nothing, {}, [](Config& c) { c.appearance = AppearanceChoice::dark; }},
        // Any toggle takes numbers and the usual words, untrimmed.
        {"done_chime", 2, nothing, {}, [](Config& c) { c.doneChime = true; }},
        {"done_chime", "TRUE", nothing, {}, [](Config& c) { c.doneChime = true; }},
        {"hotkey", 0.0, nothing, {}, [](Config& c) { c.hotkey = false; }},
        {"hotkey", " on", [](Config& c) { c.hotkey = false; }, onOrOff, nothing},
        {"hotkey", Json::array({true}), nothing, onOrOff, nothing},
    };
    for (const SetCase& each : cases) {
        SCOPED_TRACE(std::string(each.key) + " = " + each.value.dump());
        Config config;
        each.before(config);
        // The expected Config starts as a copy of the prepared one, so `after` lists only the
        // differences, and any other field that set() altered is caught.
        Config want = config;
        each.after(want);
        EXPECT_EQ(row(each.key).set(config, each.value), each.problem);
        EXPECT_EQ(config, want);
    }
}

TEST(SettingsSchema, ReadsValuesAsOnOrOff)
{
    // Any number but zero is true, even -0.5. Words match in any case but are not trimmed, so "on
    // " gives no answer, and neither does an empty text, null or an object. No answer is not the
    // same as false: the rows turn it into a refusal.
    const std::pair<Json, std::optional<bool>> values[] = {
        {true, true},     {false, false},  {2, true},        {-0.5, true},      {0, false},
        {"on", true},     {"True", true},  {"YES", true},    {"1", true},       {"Off", false},
        {"false", false}, {"no", false},   {"0", false},     {"on ", {}},       {"maybe", {}},
        {"", {}},         {nullptr, {}},   {Json::object(), {}},
    };
    for (const auto& [value, expected] : values)
        EXPECT_EQ(SettingsSchema::asBool(value), expected) << value.dump();
}

TEST(SettingsSchema, ReadsValuesAsWholeNumbers)
{
    // Fractions are cut towards zero, so -7.9 gives -7. Percent signs are dropped wherever they
    // stand, as in "%2%0%", and spaces and tabs around the number are ignored, but a line break is
    // not. The size must stay below one million: "999999.9" gives 999999, while "1e6" and -1e6
    // give nothing. Booleans count as 1 and 0, which is why true can raise a battery floor of 0.
    const std::pair<Json, std::optional<int>> values[] = {
        {20, 20},         {-7.9, -7},        {true, 1},        {false, 0},          {"20%", 20},
        {"%2%0%", 20},    {" \t12.9\t", 12}, {"-3.5", -3},     {"1e3", 1000},       {"999999.9", 999999},
        {"1e6", {}},      {-1e6, {}},        {"2e6", {}},      {"inf", {}},         {"nan", {}},
        {"", {}},         {"%", {}},         {"12 apples", {}}, {"\n12", {}},       {nullptr, {}},
        {Json::array({1}), {}},
    };
    for (const auto& [value, expected] : values)
        EXPECT_EQ(SettingsSchema::asInt(value), expected) << value.dump();
}

TEST(SettingsSchema, DescribesEveryRowWithItsValue)
{
    // Has to exist before describe() is called, because the path of the config file in the answer
    // is built from the home folder.
    testing::TempHome home;
    const Json described = SettingsSchema::describe(Config());
    const Json& settings = described["settings"];
    // A fixed number rather than the size of the table, and it stops the test, since the loop and
    // the indexes below rely on it.
    ASSERT_EQ(settings.size(), 27u);
    std::vector<std::string> withNote;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Json& entry = settings[i];
        // The same index serves both lists, so this also checks that describe() keeps the order of
        // the table.
        const SettingSpec& spec = SettingsSchema::all()[i];
        EXPECT_EQ(entry["key"], spec.key);
        EXPECT_EQ(entry["type"], spec.type);
        EXPECT_EQ(entry["category"], spec.category);
        EXPECT_EQ(entry["description"], spec.description);
        EXPECT_EQ(entry["value"], spec.get(Config()));
        // The topic is free text, so its entry must leave the key out altogether; an empty list
        // would fail here.
        EXPECT_EQ(entry.contains("allowed"), spec.key != "ntfy_topic") << spec.key;
        if (entry.contains("note"))
            withNote.push_back(spec.key);
        // Booleans must go out as JSON booleans and not as "on" or "off", although those are the
        // words listed as allowed. No row of another type may give a boolean.
        EXPECT_EQ(entry["value"].is_boolean(), spec.type == "bool") << spec.key;
    }
    // The four rows whose change needs the person's say or is limited from commands. They are
    // compared as a list, so a note on any other row fails too.
    EXPECT_EQ(withNote, (std::vector<std::string>{"lock_on_close", "battery_floor", "heat_guard", "only_on_power"}));
    // Indexes 10 to 13 are lock_on_close, battery_floor, heat_guard and only_on_power; a row added
    // above them shifts all four.
    EXPECT_EQ(settings[10]["note"],
              "Ask the person before turning this on: it changes what they see when they open the lid.");
    EXPECT_EQ(settings[11]["note"],
              "Can only be raised from commands; lowering it is the person's call in Quorvello's Settings.");
    EXPECT_EQ(settings[12]["note"], "Can only be turned on from commands.");
    EXPECT_EQ(settings[13]["note"], "Can only be turned on from commands.");
    // These three are the defaults that the set cases above build on: starting from auto, and from
    // a floor of 15 that makes 0 a lowering.
    EXPECT_EQ(settings[0]["value"], "auto");
    EXPECT_EQ(settings[1]["value"], "balanced");
    EXPECT_EQ(settings[11]["value"], 15);

    // The path must lie inside the temporary home, which shows that it is worked out at the call
    // and not fixed to the real user's folder.
    EXPECT_EQ(described["config_file"], (home.path() / "Library/Application Support/Quorvello/config.json").string());
    EXPECT_EQ(described["how_to_change"], "quorvello set <key> <value>, MCP quorvello_set_setting, or edit config.json "
                                          "(camelCase keys, reloads instantly).");
    const Json& lists = described["lists"];
    // Lists such as the app rules are kept apart from the settings: "app_rules" is no key that
    // spec() finds, so each entry tells how to change it by other means. Two are compared whole,
    // the others by a single field.
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0], (Json{{"name", "app_rules"},
                              {"how", "quorvello rule <app> leave|slow|pause|default  (MCP: quorvello_set_app_rule)"},
                              {"what", "Per-app override of the preset while the lid is closed."}}));
    EXPECT_EQ(lists[1]["how"], "quorvello watch <app> / quorvello unwatch <app>  (MCP: quorvello_watch_app)");
    EXPECT_EQ(lists[2]["what"], "Command-line agents Quorvello doesn't know yet, by executable name.");
    EXPECT_EQ(lists[3], (Json{{"name", "track_only"},
                              {"how", "phone panel or menu"},
                              {"what", "Agents shown but not keeping the Mac awake."}}));
}

} // namespace
} // namespace quorvello
