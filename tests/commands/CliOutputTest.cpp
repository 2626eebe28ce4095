/*
 * Checks how replies from the app become text for the terminal. Each test builds a JSON reply,
 * hands it to one of the three printers through print or listed, and compares the exit status and
 * both streams with literal text. Two concerns run through the cases: a member that is missing or
 * has an unexpected type must be left out or replaced by a placeholder, and control characters
 * from outside must come out escaped. The last test feeds the real schema through the listing, so
 * it also fails when a setting is added or removed.
 */
#include "commands/CliOutput.h"

#include "commands/SettingsSchema.h"
#include "platform/Config.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace quorvello {
namespace {

// One printer's result. It also serves as the expected value in the table of failures, where the
// text and JSON forms of a reply are written as two of these.
struct Printed {
    int status;
    std::string out;
    std::string err;
};

enum class Printer { show, showPower };

// Runs the chosen printer on string streams. The input stream stays empty, and the status is
// stored before the streams are read, so their text is complete.
Printed print(const Json& reply, bool json, Printer printer = Printer::show)
{
    std::istringstream in;
    std::ostringstream out, err;
    CLI::Terminal terminal{in, out, err};
    const int status =
        printer == Printer::show ? CLI::show(reply, json, terminal) : CLI::showPower(reply, json, terminal);
    return {status, out.str(), err.str()};
}

Json parsed(const char* text)
{
    // The parse result is dereferenced without a check, so `text` must be valid JSON; a typing
    // error in a test's literal is not reported as a failed expectation.
    return *JsonText::parse(text);
}

// A failure, and a request received but not answered in time, each with its own status.
TEST(CliShow, AFailedReplyIsOneLineOnStandardErrorOrTheReplyAsJson)
{
    // Failure means that `ok` is the boolean false: a missing `ok` or the number 0 still counts as
    // success. A pending reply gives status 3, but `ok: false` wins over it and gives 1. In JSON
    // form everything goes to standard output, the save warning included, with members in
    // alphabetical order.
    const struct {
        const char* reply;
        Printed text;
        Printed json;
    } cases[] = {
        {R"j({"ok": false, "error": "Unknown command nap", "hint": "x"})j",
         {1, "", "quorvello: Unknown command nap\n"},
         {1, "{\n  \"error\": \"Unknown command nap\",\n  \"hint\": \"x\",\n  \"ok\": false\n}\n", ""}},
        {R"j({"ok": false})j", {1, "", "quorvello: failed\n"}, {1, "{\n  \"ok\": false\n}\n", ""}},
        {R"j({"ok": false, "error": 7})j",
         {1, "", "quorvello: failed\n"},
         {1, "{\n  \"error\": 7,\n  \"ok\": false\n}\n", ""}},
        {R"j({"ok": true})j", {0, "", ""}, {0, "{\n  \"ok\": true\n}\n", ""}},
        {R"j({"status": "x"})j", {0, "x\n", ""}, {0, "{\n  \"status\": \"x\"\n}\n", ""}},   // no "ok": not a failure
        {R"j({"ok": 0, "status": "x"})j", {0, "x\n", ""}, {0, "{\n  \"ok\": 0,\n  \"status\": \"x\"\n}\n", ""}},
        {R"j({"pending": true, "message": "May still be done."})j",
         {3, "", "quorvello: May still be done.\n"},
         {3, "{\n  \"message\": \"May still be done.\",\n  \"pending\": true\n}\n", ""}},
        {R"j({"ok": false, "pending": true, "error": "x"})j",
         {1, "", "quorvello: x\n"},
         {1, "{\n  \"error\": \"x\",\n  \"ok\": false,\n  \"pending\": true\n}\n", ""}},
        // A change in force that could not be saved: the usual lines, the warning on standard error, no failure.
        {R"j({"ok": true, "status": "x", "save_warning": "Couldn't save\u001b"})j",
         {0, "x\n", "quorvello: Couldn't save\\x1b\n"},
         {0, "{\n  \"ok\": true,\n  \"save_warning\": \"Couldn't save\\u001b\",\n  \"status\": \"x\"\n}\n", ""}},
    };
    for (const auto& c : cases) {
        // Each reply is printed in both forms, since the status must not depend on the form even
        // though the stream does.
        for (const bool json : {false, true}) {
            const Printed expected = json ? c.json : c.text;
            const Printed printed = print(parsed(c.reply), json);
            EXPECT_EQ(printed.status, expected.status) << c.reply << json;
            EXPECT_EQ(printed.out, expected.out) << c.reply << json;
            EXPECT_EQ(printed.err, expected.err) << c.reply << json;
        }
    }
}

TEST(CliShow, PrintsTheStatusReplyInItsFixedOrder)
{
    // The members are deliberately in another order than the printed lines, so the order must come
    // from the printer. The `j` delimiter is needed because the text contains a parenthesis
    // followed by a quote, which would end a plain raw string.
    const Json reply = parsed(R"j({
        "ok": true, "mode": "auto", "keeping_awake": true,
        "apps_using_energy": [
            {"name": "Google Chrome", "watts": 12.4, "while_closed": "pause", "bundle_id": "com.google.Chrome"},
            {"name": "Xcode", "watts": 103.456, "while_closed": "kept (Quorvello is keeping it awake)"},
            {"name": "Mail"}
        ],
        "watching": [
            {"name": "Claude Code", "working": true, "project": "quorvello", "idle_minutes": 0},
            {"name": "Codex", "working": false, "project": ""},
            {"working": 1}
        ],
        "not_put_back_yet": ["Slack", "Docker"],
        "warning": "Sleep was switched back on by something else.",
        "hours_left_closed": 7.3,
        "closed_estimate_watts": 3.0,
        "battery": {"percent": 64, "watts": 9.4, "on_power": false, "charging": false},
        "status": "Awake: Claude Code is working",
        "config_path": "/home/x/config.json",
        "holds": [{"id": "H1", "reason": "build"}]
    })j");
    // Watts of apps take two decimals, right-aligned in eight columns, so 103.456 becomes "
    // 103.46"; the other figures drop needless zeros, so 3.0 prints as 3. A working mark needs the
    // boolean true, which is why `working: 1` gets the open circle. Mode, holds and config_path
    // have no line of their own here.
    EXPECT_EQ(print(reply, false).out,
              "Awake: Claude Code is working\n"
              "battery 64%, 9.4 W\n"
              "lid closed: ≈7.3 h left (≈3 W, estimated)\n"
              "note: Sleep was switched back on by something else.\n"
              "not put back yet: Slack, Docker\n"
              "  ● Claude Code · quorvello\n"
              "  ○ Codex\n"
              "  ○ \n"
              "   12.40 W  Google Chrome  (pause)\n"
              "  103.46 W  Xcode  (kept (Quorvello is keeping it awake))\n"
              "    0.00 W  Mail  ()\n");
}

TEST(CliShow, PrintsEachMemberOnlyInTheShapeItKnows)
{
    // A wrong type in one element discards a whole list: the 5 beside "Amp" or the 3 beside
    // "Slack" leaves no output. `apps` takes precedence over `apps_using_energy` by being present,
    // even when it is an object that cannot be listed. A hold without an id prints nothing, while
    // missing battery figures become "?". `released` accepts whatever comes, true as 1 and an
    // array as compact JSON. The path is printed just when there is no `config` beside it.
    const std::pair<const char*, const char*> cases[] = {
        {R"j({"ok": true, "hold": {"id": "H-7", "until": "2025-06-01T18:00:00Z", "reason": "x"}})j",
         "hold H-7 until 2025-06-01T18:00:00Z\n"},
        {R"j({"hold": {"id": 12}})j", "hold 12\n"},
        {R"j({"hold": {"until": "2025-06-01T18:00:00Z"}})j", ""},
        {R"j({"hold": "H-7"})j", ""},
        {R"j({"battery": {"percent": 50}})j", "battery 50%, ? W\n"},
        {R"j({"battery": {"percent": 82, "watts": 0, "on_power": true}})j", "battery 82%, on power\n"},
        {R"j({"battery": {"watts": 7.0, "on_power": "yes"}})j", "battery ?%, 7 W\n"},
        {R"j({"hours_left_closed": 12})j", "lid closed: ≈12 h left (≈? W, estimated)\n"},
        {R"j({"not_put_back_yet": []})j", ""},
        {R"j({"not_put_back_yet": ["Slack", 3]})j", ""},
        {R"j({"watching": [{"name": "Amp"}, 5]})j", ""},
        {R"j({"apps": [{"name": "A", "watts": 1}], "apps_using_energy": [{"name": "B", "watts": 2}]})j",
         "    1.00 W  A  ()\n"},
        {R"j({"apps": {"name": "A"}, "apps_using_energy": [{"name": "B", "watts": 2}]})j", ""},
        {R"j({"apps": [{"name": "A", "watts": "9"}]})j", "    0.00 W  A  ()\n"},
        {R"j({"released": 3})j", "released 3\n"},
        {R"j({"released": true})j", "released 1\n"},
        {R"j({"released": ["H1", 2.50]})j", "released [\"H1\",2.5]\n"},
        {R"j({"path": "/h/config.json"})j", "/h/config.json\n"},
        {R"j({"path": "/h/config.json", "config": {"mode": "auto"}})j", ""},
        {R"j({"status": 5, "warning": false})j", ""},
    };
    for (const auto& [reply, out] : cases) {
        const Printed printed = print(parsed(reply), false);
        EXPECT_EQ(printed.out, out) << reply;
        // An unknown shape is not an error: the lines are left out and the status stays 0.
        EXPECT_EQ(printed.status, 0) << reply;
    }
}

TEST(CliShow, EscapesControlCharactersOfNamesAndFolders)
{
    // These strings carry real control characters: a screen-clearing sequence, a title-setting
    // sequence ended by BEL, and U+009B, the one-character form of ESC and a bracket.
    Json reply = {
        {"ok", true},
        {"status", "Awake: \x1b[2Jbad is working"},
        {"watching", {{{"name", "agent\x1b]0;owned\x07"}, {"working", true}, {"project", "my\nproject\r"}}}},
        {"apps", {{{"name", "CSI\u009b6n app"}, {"watts", 1.5}, {"while_closed", "slow\t"}}}},
        {"not_put_back_yet", {"tab\there"}},
    };
    // A line break in a project name must become a visible \n, or the name could start a line of
    // its own. U+009B is two bytes in UTF-8 but is escaped by code point, as \x9b.
    EXPECT_EQ(print(reply, false).out,
              "Awake: \\x1b[2Jbad is working\n"
              "not put back yet: tab\\there\n"
              "  ● agent\\x1b]0;owned\\x07 · my\\nproject\\r\n"
              "    1.50 W  CSI\\x9b6n app  (slow\\t)\n");
    const Printed failed = print({{"ok", false}, {"error", "No app named \x1b[31mx"}}, false);
    EXPECT_EQ(failed.err, "quorvello: No app named \\x1b[31mx\n");
    // JSON escapes ESC and the other C0 controls itself.
    EXPECT_EQ(print(reply, true).out.find('\x1b'), std::string::npos);
}

TEST(CliShowPower, PrintsTheReportAsASummary)
{
    // The four suspects cover the forms of an entry. An active one gets a bullet, and a fix line
    // when both a setting and a suggested value are there; "Busy apps" has no value and so no fix.
    // "Simulators" is inactive and gets a check mark without a fix, although it names both. The
    // trade-off follows the fix after a dash when given.
    const Json report = parsed(R"j({
        "ok": true, "system_watts": 8.46, "source": "battery controller", "lid_closed": true,
        "learned_open_watts": 12, "learned_closed_watts": 4.25,
        "suspects": [
            {"id": "screen", "title": "Screen kept on while closed", "active": true, "setting": "screen_off",
             "suggested_value": "on", "tradeoff": "the lock screen comes back", "measured_saving_watts": 1.26},
            {"id": "low_power", "title": "Low Power Mode", "active": true, "setting": "low_power",
             "suggested_value": true},
            {"id": "apps", "title": "Busy apps", "active": true, "setting": "preset"},
            {"id": "simulators", "title": "Simulators", "active": false, "setting": "pause_simulators",
             "suggested_value": "on", "measured_saving_watts": 0.04}
        ],
        "measured_total_saving_watts": 3.14,
        "measured_closed_watts": {"without_savings": 9.96, "with_savings": 6.81},
        "power_test": "done"
    })j");
    const Printed printed = print(report, false, Printer::showPower);
    EXPECT_EQ(printed.status, 0);
    // Figures are rounded to one decimal, so 9.96 reads 10.0 and a saving of 0.04 reads 0.0; the
    // learned closed figure keeps two, 4.25. A suggested value of true is printed as 1.
    EXPECT_EQ(printed.out,
              "Using 8.5 W now (battery controller). Lid closed.\n"
              "Learned: 12.0 W open, 4.25 W closed.\n"
              "• Screen kept on while closed  (measured: saves 1.3 W)\n"
              "    fix: quorvello set screen_off on  — the lock screen comes back\n"
              "• Low Power Mode\n"
              "    fix: quorvello set low_power 1\n"
              "• Busy apps\n"
              "✓ Simulators  (measured: saves 0.0 W)\n"
              "Measured: Quorvello's savings are worth 3.1 W with the lid shut (10.0 W → 6.8 W)\n"
              "Power test: done\n");
}

TEST(CliShowPower, ShowsMissingFiguresAndOtherMeasuredForms)
{
    // The opening and the power test line are printed even with nothing to fill them. The learned
    // line needs both figures, so an open figure alone is dropped. A measured total that is text
    // is repeated as it is, but a number needs `measured_closed_watts` beside it, and the arrow
    // with before and after needs both of its figures.
    const std::pair<const char*, const char*> cases[] = {
        {R"j({"ok": true})j", "Using ? W now (). Lid open.\nPower test: \n"},
        {R"j({"system_watts": "8", "lid_closed": "yes", "learned_open_watts": 12, "suspects": {"title": "x"},
             "measured_total_saving_watts": "unclear: the load moved", "power_test": "aborted: lid opened"})j",
         "Using ? W now (). Lid open.\nMeasured: unclear: the load moved\nPower test: aborted: lid opened\n"},
        {R"j({"measured_total_saving_watts": 2, "measured_closed_watts": {"with_savings": 3}})j",
         "Using ? W now (). Lid open.\nMeasured: Quorvello's savings are worth 2.0 W with the lid shut\n"
         "Power test: \n"},
        {R"j({"measured_total_saving_watts": 2})j", "Using ? W now (). Lid open.\nPower test: \n"},
        {R"j({"source": "\u001b[1m"})j", "Using ? W now (\\x1b[1m). Lid open.\nPower test: \n"},
    };
    for (const auto& [reply, out] : cases)
        EXPECT_EQ(print(parsed(reply), false, Printer::showPower).out, out) << reply;

    // A failed report goes out as JSON, also without --json, and nothing goes to standard error.
    const Printed failed = print({{"ok", false}, {"error", "No battery"}}, false, Printer::showPower);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "{\n  \"error\": \"No battery\",\n  \"ok\": false\n}\n");
    EXPECT_EQ(failed.err, "");
    EXPECT_EQ(print({{"ok", true}}, true, Printer::showPower).out, "{\n  \"ok\": true\n}\n");
}

// Like print, but for CLI::showSettings, which takes no JSON switch.
Printed listed(const Json& reply)
{
    std::istringstream in;
    std::ostringstream out, err;
    CLI::Terminal terminal{in, out, err};
    // Elements of a braced list are evaluated from left to right, so the printer has run before
    // the streams are read. As plain function arguments these three could be evaluated in another
    // order and yield empty text.
    return {CLI::showSettings(reply, terminal), out.str(), err.str()};
}

// For listings that must succeed: checks the status and that nothing reached standard error, then
// returns the text alone.
std::string listing(const Json& reply)
{
    const Printed printed = listed(reply);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.err, "");
    return printed.out;
}

// Starts with a line break, which gives the empty line after the last setting, and ends just
// before the path, so each expectation adds the path and its own line end.
const std::string closing =
    "\nChange with: quorvello set <key> <value>. Per-app rules: quorvello rule <app> leave|slow|pause. File: ";

TEST(CliSettingsListing, PrintsTwoLinesPerSetting)
{
    // The entries after the first two each lack something or have a wrong type. A bool without a
    // value reads as off, an `allowed` list holding a number prints as empty brackets, a missing
    // description leaves just the indent, and a note that is not text is dropped. Without a key
    // the line starts with " = ".
    const Json reply = parsed(R"j({"ok": true, "config_file": "/h/config.json", "settings": [
        {"key": "quiet_minutes", "type": "int", "value": 5, "description": "Stay awake this long after work ends"},
        {"key": "low_power", "type": "bool", "value": true, "allowed": ["on", "off"],
         "description": "Low Power Mode while closed", "note": "only on battery"},
        {"key": "heat_guard", "type": "bool", "description": "Let it sleep when too hot"},
        {"key": "preset", "type": "enum", "value": "balanced", "allowed": ["max_battery", "balanced", "full_speed"]},
        {"key": "battery_floor", "type": "int", "value": 12.5, "allowed": ["5", 10]},
        {"type": "string", "value": "a\u001bb", "description": "x", "note": 3}
    ]})j");
    EXPECT_EQ(listing(reply),
              "quiet_minutes = 5   []\n"
              "    Stay awake this long after work ends\n"
              "low_power = on   [on|off]\n"
              "    Low Power Mode while closed (only on battery)\n"
              "heat_guard = off   []\n"
              "    Let it sleep when too hot\n"
              "preset = balanced   [max_battery|balanced|full_speed]\n"
              "    \n"
              "battery_floor = 12.5   []\n"
              "    \n"
              " = a\\x1bb   []\n"
              "    x\n" +
                  closing + "/h/config.json\n");
    // Without a `config_file` the closing line ends right after "File: ". A settings array with
    // one element that is no object is dropped whole, as in the next line.
    EXPECT_EQ(listing(parsed(R"j({"ok": true})j")), closing + "\n");
    EXPECT_EQ(listing(parsed(R"j({"settings": [{"key": "a"}, 1]})j")), closing + "\n");

    // A save warning does not turn the listing into a failure: the text is complete, the status
    // stays 0, and the warning goes to standard error alone.
    const Printed unsaved = listed(parsed(R"j({"ok": true, "save_warning": "Couldn't save the settings"})j"));
    EXPECT_EQ(unsaved.status, 0);
    EXPECT_EQ(unsaved.out, closing + "\n");
    EXPECT_EQ(unsaved.err, "quorvello: Couldn't save the settings\n");
}

TEST(CliSettingsListing, ListsEverySettingOfTheSchema)
{
    // The config path expected at the end lies under this home, so it has to be in place before
    // the schema is described.
    testing::TempHome home;
    Json reply = SettingsSchema::describe(Config());
    reply["ok"] = true;
    const std::string text = listing(reply);
    // 27 settings take two lines each, 54 in all, and the closing text adds an empty line and its
    // own, which makes 56. Adding a setting means raising the 27.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * 27 + 2);
    EXPECT_TRUE(text.starts_with("mode = auto   [")) << text;
    EXPECT_NE(text.find("\nbattery_floor = 15   [0-80]\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("File: " + (home.path() / "Library/Application Support/Quorvello/config.json").string() +
                               "\n"));
}

} // namespace
} // namespace quorvello
