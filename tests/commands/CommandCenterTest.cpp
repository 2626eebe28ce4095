/*
 * Sends commands to a CommandCenter and compares its replies, and then the engine, its settings or
 * the recorded controls, with what each command should have changed. The fixture's replyNow()
 * requires the reply before handle() returns, answer() lets virtual time pass for a later one, and
 * succeeds() compares the complete reply, including the status line in force afterwards. Refusals
 * are checked together with the state they must leave alone. Work put off to a later turn happens
 * only when a test runs the loop.
 */
#include "commands/CommandCenterTest.h"

#include "agents/ApproveJournal.h"
#include "commands/SettingsSchema.h"
#include "commands/Wire.h"
#include "platform/StateFiles.h"

namespace quorvello {
namespace {

using testing::CommandCenterTest;
using namespace std::chrono_literals;

// Shared by the test that every word is served and the test that no word turns "Approve
// everything" on. A word missing here would escape both.
const std::vector<std::string> commandWords = {
    "status",  "energy",  "mode",  "panel",  "track",      "sleep_now", "release_own", "release_pid", "quit", "hold",
    "release", "wake",    "wake_at", "preset", "rule",     "watch",     "agent",       "set",         "power",
    "power_test", "schema", "config", "open", "settings", "snapshot", "override_floor", "measure", "island",
};

TEST_F(CommandCenterTest, EveryCommandWordIsServedAsWrittenAndAnyOtherWordIsEchoed)
{
    // Pins the length of the list, so a word dropped from it by accident does not quietly narrow
    // the tests that walk through it.
    ASSERT_EQ(commandWords.size(), 28u);
    for (const std::string& word : commandWords) {
        const Json reply = answer(word);
        // answer() returns JSON null when no reply comes within ten seconds of virtual time, and
        // this check catches that.
        ASSERT_TRUE(reply.is_object()) << word;
        // The words are sent without arguments, so some may well be refused. Only the "Unknown
        // command" error would mean that a word is not served.
        EXPECT_NE(reply.value("error", ""), "Unknown command " + word) << word;
    }
    // Command words are matched exactly: case, blanks and hyphens all count, unlike the setting
    // keys and mode words further down. The echo keeps the word as it came, with its blanks or
    // line break.
    for (const std::string word : {"Status", "STATUS", " status", "status ", "sleep-now", "Sleep_Now", "stat", "",
                                   "Ид-7", "status\n"})
        EXPECT_EQ(answer(word), failure("Unknown command " + word)) << word;
}

TEST_F(CommandCenterTest, SuccessCarriesTheStatusLineExceptForThePanelAndQuitWhichQuitsOnALaterTurn)
{
    EXPECT_TRUE(succeeds("sleep_now"));

    EXPECT_EQ(replyNow("quit"), (Json{{"ok", true}}));
    // The reply is out before the app is told to terminate, which happens only when the loop next
    // runs. Quitting inside handle() could take the app down before its answer was delivered.
    EXPECT_EQ(controls.terminations, 0);
    loop.runReady();
    EXPECT_EQ(controls.terminations, 1);

    EXPECT_TRUE(succeeds("open", {{"where", "panel"}}));
    EXPECT_TRUE(succeeds("settings"));
    EXPECT_EQ(replyNow("panel"), engine->panelJSON()) << "the snapshot as it is, without \"status\"";
    EXPECT_EQ(controls.popovers, 1);
    EXPECT_EQ(controls.settingsPages, 1);
}

TEST_F(CommandCenterTest, QuittingAfterTheCenterIsGoneDoesNothing)
{
    // Only checks that some reply came; the quit itself is now waiting on the loop.
    EXPECT_TRUE(replyNow("quit"));
    // Drops the fixture's pointer while the quit is still queued. The queued step must neither
    // keep the center alive nor use it once it is gone.
    center.reset();
    loop.runReady();
    EXPECT_EQ(controls.terminations, 0);
}

TEST_F(CommandCenterTest, GoingBelowTheBatteryFloorCanOnlyBeForbiddenFromOutside)
{
    const std::string refused = "Going below the battery limit can only be allowed in Quorvello itself";
    // An unreadable value and a missing one are refused like a plain yes, so only a clear "off" is
    // taken.
    for (const Json& args : {Json{{"on", true}}, Json{{"on", "yes"}}, Json{{"on", "maybe"}}, Json::object()}) {
        // Set again for each case, so that a refusal which switched the override off would be
        // noticed.
        engine->floorOverride = true;
        EXPECT_EQ(replyNow("override_floor", args), failure(refused)) << args.dump();
        EXPECT_TRUE(engine->floorOverride.get()) << args.dump();
    }
    for (const Json& args : {Json{{"on", false}}, Json{{"on", "off"}}, Json{{"on", 0}}}) {
        // Switched on first, so the false seen below must come from the command and not from the
        // case before it.
        engine->floorOverride = true;
        EXPECT_TRUE(succeeds("override_floor", args, {{"below_floor_allowed", false}})) << args.dump();
        EXPECT_FALSE(engine->floorOverride.get()) << args.dump();
    }
}

TEST_F(CommandCenterTest, ModeOffAndWhenBusyAreApplied)
{
    // Words are read in any case, and "When Busy" may have a blank inside. A blank in front is not
    // accepted, as " auto" shows below.
    for (const auto& [word, mode] : {std::pair{"off", Mode::off}, {"When Busy", Mode::auto_}, {"busy", Mode::auto_},
                                     {"OFF", Mode::off}}) {
        EXPECT_TRUE(succeeds("mode", {{"mode", word}})) << word;
        EXPECT_EQ(engine->config->mode, mode) << word;
    }
    const std::string refused = "mode must be off, when_busy (auto) or always";
    for (const Json& args : {Json::object(), Json{{"mode", "sleepy"}}, Json{{"mode", 1}}, Json{{"mode", " auto"}}})
        EXPECT_EQ(replyNow("mode", args), failure(refused)) << args.dump();
    // "OFF" was the last word accepted, so the refusals after it must have left the mode at off.
    EXPECT_EQ(engine->config->mode, Mode::off);
}

TEST_F(CommandCenterTest, PresetWordsAreApplied)
{
    // "balanced" comes last on purpose for the check at the end: the refused presets must leave it
    // in place.
    for (const auto& [word, preset] : {std::pair{"Max Battery", Preset::longest}, {"full speed", Preset::speed},
                                       {"balanced", Preset::balanced}}) {
        EXPECT_TRUE(succeeds("preset", {{"preset", word}})) << word;
        EXPECT_EQ(engine->config->preset, preset) << word;
    }
    for (const Json& args : {Json::object(), Json{{"preset", "fast"}}, Json{{"preset", 2}}})
        EXPECT_EQ(replyNow("preset", args), failure("preset must be max_battery, balanced or full_speed"))
            << args.dump();
    EXPECT_EQ(engine->config->preset, Preset::balanced);
}

TEST_F(CommandCenterTest, SetReachesTheSchemaRowAndRepliesTheValueAsStored)
{
    // The key is matched without regard to case or to hyphen against underscore, and "20%" is read
    // as 20. The reply names the row's own key and the stored value, not the words that were sent.
    EXPECT_TRUE(
        succeeds("set", {{"key", "Battery-Floor"}, {"value", "20%"}}, {{"key", "battery_floor"}, {"value", 20}}));
    EXPECT_EQ(engine->config->batteryFloor, 20);
    // "low_power_mode" is another name for the row "low_power", and the reply gives the row's
    // name.
    EXPECT_TRUE(
        succeeds("set", {{"key", "low_power_mode"}, {"value", "off"}}, {{"key", "low_power"}, {"value", false}}));
    EXPECT_FALSE(engine->config->lowPowerWhileClosed);
    // 500 is lowered to the top of the range instead of being refused, and the reply shows the 80
    // that was stored.
    EXPECT_TRUE(
        succeeds("set", {{"key", "battery_floor"}, {"value", 500}}, {{"key", "battery_floor"}, {"value", 80}}));
}

TEST_F(CommandCenterTest, SetRefusesWithTheRowsOwnWords)
{
    // Written out by hand and not built from the schema, so a row that is added, renamed or moved
    // changes the message and fails here.
    const std::string keys =
        "mode, preset, pause_simulators, screen_off, shut_down_simulators, pause_background_audio, check_in_minutes, "
        "slow_builds, pause_time_machine, low_power, lock_on_close, battery_floor, heat_guard, only_on_power, "
        "quiet_minutes, sleep_when_done, claude_app, downloads, notify_done, done_chime, ntfy_topic, menubar, "
        "live_lid_icon, notch_island, show_in_dock, hotkey, appearance";
    // A missing value and a null value get different errors. The last case, 5, lies within 0-80
    // but below the floor in force, and from outside the floor can only go up; 20 was accepted in
    // the test above.
    const struct {
        Json args;
        std::string error;
    } cases[] = {
        {Json::object(), "needs key"},
        {{{"key", 5}, {"value", 1}}, "needs key"},
        {{{"key", "Nap-Time"}, {"value", 1}},
         "unknown setting Nap-Time. Keys: " + keys + " (quorvello settings explains each)"},
        {{{"key", "Battery-Floor"}}, "battery_floor needs a value"},
        {{{"key", "battery_floor"}, {"value", nullptr}}, "battery_floor needs a number 0-80"},
        {{{"key", "battery_floor"}, {"value", "lots"}}, "battery_floor needs a number 0-80"},
        {{{"key", "battery_floor"}, {"value", 5}},
         "battery_floor needs to be lowered in Quorvello itself (it can only be raised from here)"},
    };
    for (const auto& [args, error] : cases)
        EXPECT_EQ(replyNow("set", args), failure(error)) << args.dump();
    // Compares the whole configuration with the defaults, so a refusal that changed any setting at
    // all would show.
    EXPECT_EQ(engine->config.get(), Config());
}

TEST_F(CommandCenterTest, AgentsAreAddedReplacedAtTheEndAndRemovedByName)
{
    EXPECT_TRUE(succeeds("agent", {{"name", "Aider"}, {"executable", "aider"}, {"idle_watts", "2.5"}}));
    EXPECT_TRUE(succeeds("agent", {{"name", "Goose"}, {"executable", "goose"}, {"idle_watts", 5e9}}));
    // The text "2.5" is read as a number, and 5e9 is lowered to the cap of 1'000'000.
    EXPECT_EQ(engine->config->customAgents,
              (std::vector<CustomAgent>{{"Aider", {"aider"}, 2.5}, {"Goose", {"goose"}, 1'000'000}}));

    // Adding a name that exists removes the old entry and appends the new one, so Aider moves
    // behind Goose. A negative wattage counts as missing and leaves the field empty.
    EXPECT_TRUE(succeeds("agent", {{"name", "Aider"}, {"executable", "aider2"}, {"idle_watts", -1}}));
    EXPECT_EQ(engine->config->customAgents,
              (std::vector<CustomAgent>{{"Goose", {"goose"}, 1'000'000}, {"Aider", {"aider2"}, std::nullopt}}));

    // Removal goes by the name alone. The executable has to be given, but it need not match the
    // stored one.
    EXPECT_TRUE(succeeds("agent", {{"name", "Goose"}, {"executable", "anything"}, {"remove", "yes"}}));
    EXPECT_EQ(engine->config->customAgents, (std::vector<CustomAgent>{{"Aider", {"aider2"}, std::nullopt}}));

    // The first case asks to remove Aider but gives no executable, so it is refused and Aider
    // stays in the list.
    for (const Json& args : {Json{{"name", "Aider"}, {"remove", true}}, Json{{"executable", "aider"}},
                             Json{{"name", 1}, {"executable", "x"}}})
        EXPECT_EQ(replyNow("agent", args), failure("needs name and executable")) << args.dump();
    EXPECT_EQ(engine->config->customAgents.size(), 1u);
}

TEST_F(CommandCenterTest, ConfigAndSchemaShowTheSettingsInForce)
{
    engine->apply([] {
        Config config;
        config.batteryFloor = 25;
        return config;
    }(), false);

    const Json config = *replyNow("config");
    EXPECT_EQ(config["path"], (home.path() / "Library/Application Support/Quorvello/config.json").string());
    // Compared as parsed JSON, so the spacing and key order of the encoded text do not matter.
    EXPECT_EQ(config["config"], Json::parse(*engine->config->encoded()));
    EXPECT_EQ(config["config"]["batteryFloor"], 25);
    EXPECT_EQ(config["ok"], true);
    EXPECT_TRUE(config.contains("status"));

    // The reply has to equal the description plus "ok" exactly. Unlike the config reply, it
    // carries no status line.
    Json described = SettingsSchema::describe(engine->config.get());
    described["ok"] = true;
    EXPECT_EQ(replyNow("schema"), described);
}

// While the settings in force are not on disk, a change is done and answered as done with the warning beside it,
// and so are the replies that show the settings and the state; once saved, no reply carries it.
TEST_F(CommandCenterTest, RepliesCarryTheSaveWarningWhileTheSettingsAreNotOnDisk)
{
    const std::string why = "Couldn't save the settings: No space left on device. The change holds until Quorvello "
                            "quits.";
    // Puts the store into its unsaved state directly, without a failing disk.
    engine->settingsStore.unsaved = why;
    const Json preset = *replyNow("preset", {{"preset", "full_speed"}});
    EXPECT_EQ(preset.value("ok", false), true);
    EXPECT_EQ(preset.value("save_warning", ""), why);
    EXPECT_EQ(engine->config->preset, Preset::speed);
    EXPECT_EQ(replyNow("set", {{"key", "quiet_minutes"}, {"value", 12}})->value("save_warning", ""), why);
    EXPECT_EQ(replyNow("schema")->value("save_warning", ""), why);
    EXPECT_EQ(answer("status").value("save_warning", ""), why);
    EXPECT_EQ(replyNow("set", {{"key", "quiet_minutes"}, {"value", "x"}})->value("ok", true), false)
        << "a value refused is still a failure";

    engine->settingsStore.unsaved = std::nullopt;
    // succeeds() compares the complete reply, so a leftover "save_warning" would fail here too.
    EXPECT_TRUE(succeeds("preset", {{"preset", "balanced"}}));
    EXPECT_FALSE(answer("status").contains("save_warning"));
}

// Only the person, in the confirmation, turns "Approve everything" on: no command, and so no tool of the MCP server
// and no phone command, lets an agent grant it to itself.
TEST_F(CommandCenterTest, NoCommandTurnsApproveEverythingOn)
{
    // The second set gives a yes under many names at once, so a command that took its consent from
    // any of them would be caught.
    const Json asking[] = {
        {{"on", true}},
        {{"on", "on"}, {"value", true}, {"enabled", true}, {"approve", true}, {"approve_everything", true},
         {"auto_approve", "on"}, {"mode", "on"}, {"ends", "manual"}, {"hours", 8}},
    };
    // The replies are ignored, since many of these calls are refused. What counts is the state
    // once every word has been tried with both sets.
    for (const std::string& word : commandWords)
        for (const Json& args : asking)
            answer(word, args);
    // Four likely names for the switch, followed by every key of the schema, so a row added later
    // is covered without a change here.
    std::vector<std::string> keys = {"approve", "approve_everything", "auto_approve", "autoApprove"};
    for (const SettingSpec& setting : SettingsSchema::all())
        keys.push_back(setting.key);
    for (const std::string& key : keys)
        for (const Json& value : {Json(true), Json("on"), Json("manual")})
            answer("set", {{"key", key}, {"value", value}});
    EXPECT_FALSE(AutoApprove::isOn());
}

} // namespace
} // namespace quorvello
