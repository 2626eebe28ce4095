/*
 * Checks the command line from its raw words to exit status, printed text and outgoing requests.
 * Apart from the role test, which calls CLI::shouldRun directly, each test sends words through
 * runCli, which puts a program path in front, gives CLI::main string streams and a recording app,
 * and returns the outcome as one CliRun. Tables of cases then compare that outcome field by field:
 * a usage error must leave the request list empty, a good verb must send exactly one request, and
 * a canned reply must come out in the form its verb uses. The event test also reads the files left
 * in a temporary home.
 */
#include "agents/AgentEvents.h"
#include "commands/CliDispatch.h"
#include "commands/SetupPrompt.h"

#include "support/Printers.h"
#include "support/RecordingApp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

using Request = testing::SentRequest;
using testing::shown;

// What one run leaves behind. The two streams are kept apart because a usage error goes to
// standard output while a failed reply goes to standard error, and an empty `sent` shows that the
// verb was settled without a request.
struct CliRun {
    int status;
    std::string out;
    std::string err;
    std::vector<Request> sent;
};

// Runs the tool as started through its link, with the words after argument zero; every request is recorded and
// answered with `reply`.
CliRun runCli(std::vector<std::string> words, const Json& reply = {{"ok", true}}, const std::string& input = "")
{
    // The program path comes first, as in argv, so {"status"} becomes {"/usr/local/bin/quorvello",
    // "status"}. `words` is a copy, so the caller's table row stays as it was for the failure
    // messages.
    words.insert(words.begin(), "/usr/local/bin/quorvello");
    std::istringstream in(input);
    std::ostringstream out, err;
    CLI::Terminal terminal{in, out, err};
    testing::RecordingApp app{reply, {}};
    // The fifth argument, with which the power test suite supplies virtual time, is left out here.
    // Verbs run through this helper should therefore end without a timed wait, which is why `power
    // test` appears in this suite with a refused start.
    const int status = CLI::main(words, app.sender(), app.attempt(), terminal);
    return {status, out.str(), err.str(), app.sent};
}

// The expected text is read from a golden file on each call, so a deliberate change to the usage
// text needs that file changed as well.
std::string usage()
{
    return testing::readText(QUORVELLO_USAGE_GOLDEN);
}

TEST(CliRole, IsTheToolThroughItsLinkOrWithCliFirst)
{
    // Either the last path component is exactly `quorvello` or the first argument is exactly
    // `cli`. The near misses fix the edges: a folder named quorvello does not count, nor does a
    // longer file name, `cli` in second place or `CLI` in capitals. An empty argument list must
    // give false rather than read a missing first element.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/usr/local/bin/quorvello"}, true},
        {{"quorvello", "status"}, true},
        {{"/Applications/Quorvello.app/Contents/MacOS/Quorvello", "cli", "status"}, true},
        {{"/opt/bin/Quorvello", "cli"}, true},
        {{"/Applications/Quorvello.app/Contents/MacOS/Quorvello"}, false},   // the app's own name differs in case
        {{"/opt/bin/Quorvello", "status"}, false},
        {{"/opt/bin/Quorvello", "status", "cli"}, false},
        {{"/opt/bin/Quorvello", "CLI"}, false},
        {{"/opt/quorvello/Quorvello"}, false},
        {{"/opt/bin/quorvello-machine"}, false},
        {{}, false},
    };
    for (const auto& [arguments, tool] : cases)
        EXPECT_EQ(CLI::shouldRun(arguments), tool) << shown(arguments);
}

TEST(CliDispatch, PrintsTheUsageTextForNoVerbAndTheHelpVerbs)
{
    // With an empty golden file a tool that prints nothing would pass the loop below, so the test
    // stops here in that case.
    ASSERT_FALSE(usage().empty());
    // One leading `cli` is dropped before the verb is looked up, so {"cli"} alone counts as no
    // verb. Words after `help` are ignored: {"help", "status"} still prints the whole text.
    const std::vector<std::string> cases[] = {{}, {"help"}, {"-h"}, {"--help"}, {"cli"}, {"cli", "--help"},
                                              {"help", "status"}};
    for (const auto& words : cases) {
        const CliRun run = runCli(words);
        EXPECT_EQ(run.status, 0) << shown(words);
        EXPECT_EQ(run.out, usage()) << shown(words);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.sent.empty());
    }
}

TEST(CliDispatch, NamesAnUnknownVerbBeforeTheUsageText)
{
    // Verbs are matched exactly, so `Status` is unknown. An empty word is a verb that is not
    // known, not a missing one, and a flag in front is itself taken for the verb.
    const std::vector<std::string> cases[] = {{"stauts"}, {"Status"}, {""}, {"cli", "cli"}, {"--json", "status"}};
    for (const auto& words : cases) {
        const CliRun run = runCli(words);
        // Repeats the dropping of one leading `cli` to find the word the message must name:
        // {"cli", "cli"} gives the second `cli`, {"--json", "status"} gives `--json`. Reading
        // words[0] needs at least one word in each case.
        const std::string verb = words.size() == 2 && words[0] == "cli" ? words[1] : words[0];
        EXPECT_EQ(run.status, 2) << shown(words);
        EXPECT_EQ(run.out, "Unknown command '" + verb + "'.\n\n" + usage()) << shown(words);
        EXPECT_TRUE(run.sent.empty());
    }
}

TEST(CliDispatch, AUsageErrorPrintsItsLineExitsTwoAndSendsNothing)
{
    const std::string battery =
        "quorvello: going below the battery limit can only be allowed in Quorvello itself (it's the person's call)";
    const std::string duration = "quorvello: --for needs a duration like 90m, 2h or 1h30m";
    // The `anyway` rows show that nothing but the exact word `off` directly after the verb is
    // accepted. For durations the first `--for` decides: `--for -5 --for 2h` is refused although
    // the second value is good. A trailing `--json` also turns a complete `set battery_floor 20`
    // into a usage error.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"anyway"}, battery},
        {{"anyway", "on"}, battery},
        {{"anyway", "OFF"}, battery},
        {{"anyway", "--json", "off"}, battery},
        {{"on", "--for", "10d"}, duration},
        {{"always", "--for", "soon"}, duration},
        {{"on", "--for", "1h 30m"}, duration},
        {{"hold", "--for", ""}, duration},
        {{"hold", "--reason", "x", "--for", "0"}, duration},
        {{"hold", "--for", "-5", "--for", "2h"}, duration},
        {{"wake-at"}, "quorvello wake-at HH:MM [--for 30m] | off"},
        {{"wake_at"}, "quorvello wake-at HH:MM [--for 30m] | off"},
        {{"check-in"}, "quorvello check-in 0|15|30|60"},
        {{"check_in"}, "quorvello check-in 0|15|30|60"},
        {{"preset"}, "quorvello preset max_battery|balanced|full_speed"},
        {{"rule"}, "quorvello rule <app> leave|slow|pause"},
        {{"rule", "Slack"}, "quorvello rule <app> leave|slow|pause"},
        {{"watch"}, "quorvello watch <app>"},
        {{"unwatch"}, "quorvello unwatch <app>"},
        {{"set"}, "quorvello set <key> <value>"},
        {{"set", "battery_floor"}, "quorvello set <key> <value>"},
        {{"set", "battery_floor", "20", "--json"}, "quorvello set <key> <value>"},
        {{"run"}, "quorvello run [--reason text] -- <command> [args…]"},
        {{"run", "--"}, "quorvello run [--reason text] -- <command> [args…]"},
        {{"run", "--reason", "x", "--"}, "quorvello run [--reason text] -- <command> [args…]"},
    };
    for (const auto& [words, line] : cases) {
        const CliRun run = runCli(words);
        EXPECT_EQ(run.status, 2) << shown(words);
        // Usage lines belong on standard output, so a script that reads standard error sees
        // nothing; the exit status of 2 tells them from a reply that failed, which gives 1.
        EXPECT_EQ(run.out, line + "\n") << shown(words);
        EXPECT_EQ(run.err, "") << shown(words);
        EXPECT_TRUE(run.sent.empty()) << shown(words);
    }
}

TEST(CliDispatch, EachVerbSendsItsRequest)
{
    struct Case {
        std::vector<std::string> words;
        std::string cmd;
        Json args;
        // Eight seconds is the usual time-out, so a row names one just where the verb waits
        // longer: 20 s for `measure`, 15 s for `snapshot`.
        std::chrono::seconds timeout = 8s;
    };
    const Json none = Json::object();
    // Durations arrive as minutes and are capped at 10080, which is 7 × 24 × 60, so `--for 20000`
    // sends 10080. A flag takes the next word whatever it is: `--reason --for 2h` sends the reason
    // "--for" and also 120 minutes. A `--pid` that is not wholly a 64-bit integer is left out
    // without an error, as 9223372036854775808 shows, one above the maximum. `wake_at 7 --for
    // soon` likewise drops its minutes, where `on` and `hold` refuse a bad duration.
    const Case cases[] = {
        {{"status"}, "status", none},
        {{"cli", "status", "--json"}, "status", none},
        {{"energy"}, "energy", none},
        {{"measure"}, "measure", none, 20s},
        {{"anyway", "off"}, "override_floor", {{"on", false}}},
        {{"off"}, "mode", {{"mode", "off"}}},
        {{"auto"}, "mode", {{"mode", "auto"}}},
        {{"sleep"}, "sleep_now", none},
        {{"on"}, "mode", {{"mode", "always"}}},
        {{"always", "--for", "1h30m"}, "mode", {{"mode", "always"}, {"minutes", 90}}},
        {{"on", "--for", "90s"}, "mode", {{"mode", "always"}, {"minutes", 1.5}}},
        {{"on", "--for", "20000"}, "mode", {{"mode", "always"}, {"minutes", 10080}}},
        {{"on", "--for"}, "mode", {{"mode", "always"}}},   // "--for" last: no value, no error
        {{"hold"}, "hold", {{"reason", "Kept awake from the terminal"}}},
        {{"hold", "30", "--reason", "build", "--for", "30", "--pid", "4242"},
         "hold",
         {{"reason", "build"}, {"minutes", 30}, {"pid", 4242}}},
        {{"hold", "--reason", "--for", "2h"}, "hold", {{"reason", "--for"}, {"minutes", 120}}},
        {{"hold", "--reason", "Ид \x1b"}, "hold", {{"reason", "Ид \x1b"}}},
        {{"hold", "--pid", "+12"}, "hold", {{"reason", "Kept awake from the terminal"}, {"pid", 12}}},
        {{"hold", "--pid", "-3"}, "hold", {{"reason", "Kept awake from the terminal"}, {"pid", -3}}},
        {{"hold", "--pid", "9223372036854775807"},
         "hold",
         {{"reason", "Kept awake from the terminal"}, {"pid", 9223372036854775807LL}}},
        {{"hold", "--pid", "9223372036854775808"}, "hold", {{"reason", "Kept awake from the terminal"}}},
        {{"hold", "--pid", "+-1"}, "hold", {{"reason", "Kept awake from the terminal"}}},
        {{"hold", "--pid", "12x"}, "hold", {{"reason", "Kept awake from the terminal"}}},
        {{"hold", "--pid", ""}, "hold", {{"reason", "Kept awake from the terminal"}}},
        {{"hold", "--pid", "٣"}, "hold", {{"reason", "Kept awake from the terminal"}}},
        {{"release"}, "release", {{"all", true}}},
        {{"release", "H-1"}, "release", {{"id", "H-1"}}},
        {{"wake-at", "07:00", "--for", "30m"}, "wake_at", {{"time", "07:00"}, {"minutes", 30}}},
        {{"wake_at", "7", "--for", "soon"}, "wake_at", {{"time", "7"}}},
        {{"wake-at", "off"}, "wake_at", {{"time", "off"}}},
        {{"check-in", "15"}, "set", {{"key", "check_in_minutes"}, {"value", "15"}}},
        {{"check_in", "0", "x"}, "set", {{"key", "check_in_minutes"}, {"value", "0"}}},
        {{"preset", "max_battery"}, "preset", {{"preset", "max_battery"}}},
        {{"rule", "Google", "Chrome", "pause"}, "rule", {{"app", "Google Chrome"}, {"rule", "pause"}}},
        {{"watch", "Google", "Chrome"}, "watch", {{"app", "Google Chrome"}, {"remove", false}}},
        {{"unwatch", "ffmpeg"}, "watch", {{"app", "ffmpeg"}, {"remove", true}}},
        {{"set", "battery_floor", "20"}, "set", {{"key", "battery_floor"}, {"value", "20"}}},
        {{"config"}, "config", none},
        {{"settings"}, "schema", none},
        {{"schema", "--json"}, "schema", none},
        {{"power"}, "power", none},
        {{"power", "--json"}, "power", none},
        {{"open"}, "open", {{"where", "panel"}}},
        {{"open", "settings"}, "open", {{"where", "settings"}}},
        {{"snapshot"}, "snapshot", {{"where", "panel"}}, 15s},
        {{"snapshot", "/tmp/p.png", "apps"}, "snapshot", {{"path", "/tmp/p.png"}, {"where", "apps"}}, 15s},
        {{"snapshot", "", ""}, "snapshot", none, 15s},
        {{"island"}, "island", {{"title", "Quorvello"}, {"subtitle", ""}}},
        {{"island", "Done", "build", "passed"}, "island", {{"title", "Done"}, {"subtitle", "build passed"}}},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.words);
        // This has to stop the test, because the lines below index sent[0], which does not exist
        // when nothing was sent.
        ASSERT_EQ(run.sent.size(), 1u) << shown(c.words);
        EXPECT_EQ(run.sent[0].cmd, c.cmd) << shown(c.words);
        // The arguments are compared as whole objects, so an extra member fails just as a missing
        // one does. That is how the rows with a dropped `--pid` prove that no such member is sent.
        EXPECT_EQ(run.sent[0].args, c.args) << shown(c.words) << " sent " << run.sent[0].args.dump();
        EXPECT_EQ(run.sent[0].timeout, c.timeout) << shown(c.words);
        EXPECT_EQ(run.status, 0) << shown(c.words);
    }
}

TEST(CliDispatch, PrintsEachReplyInTheFormItsVerbAsksFor)
{
    const Json status = {{"ok", true}, {"status", "Awake: Claude Code is working"}};
    const std::string statusJson = JsonText::pretty(status) + "\n";
    const Json failed = {{"ok", false}, {"error", "Unknown preset fast"}};
    const std::string failedJson = JsonText::pretty(failed) + "\n";
    // The settings array is empty, so the listing consists of its closing lines alone and the
    // config file's path can be checked by itself.
    const Json schema = {{"ok", true}, {"settings", Json::array()}, {"config_file", "/h/config.json"}};
    const std::string listing =
        "\nChange with: quorvello set <key> <value>. Per-app rules: quorvello rule <app> leave|slow|pause. File: "
        "/h/config.json\n";
    // 6.25 is exactly halfway between two one-decimal figures and exact in binary, so rounding to
    // even prints 6.2, not 6.3. The reply has no lid_closed member, which reads as an open lid.
    const Json power = {{"ok", true}, {"system_watts", 6.25}, {"source", "battery"}, {"power_test", "not run yet"}};
    const std::string powerText = "Using 6.2 W now (battery). Lid open.\nPower test: not run yet\n";
    struct Case {
        std::vector<std::string> words;
        Json reply;
        int status;
        std::string out;
        std::string err = "";
    };
    // The same failed reply takes two routes. `preset` and `power test` give one line on standard
    // error, while `settings` and `power` print the reply as JSON on standard output; the status
    // is 1 either way.
    const Case cases[] = {
        {{"status"}, status, 0, "Awake: Claude Code is working\n"},
        {{"status", "--json"}, status, 0, statusJson},
        {{"measure"}, status, 0, statusJson},   // always JSON
        {{"config"}, status, 0, statusJson},
        {{"preset", "fast"}, failed, 1, "", "quorvello: Unknown preset fast\n"},
        {{"energy", "--json"}, failed, 1, failedJson},
        {{"settings"}, schema, 0, listing},
        {{"settings", "--json"}, schema, 0, JsonText::pretty(schema) + "\n"},
        {{"settings"}, failed, 1, failedJson},   // a failed schema reply is shown as JSON, also without --json
        {{"power"}, power, 0, powerText},
        {{"power"}, failed, 1, failedJson},
        {{"power", "test"}, failed, 1, "", "quorvello: Unknown preset fast\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.words, c.reply);
        EXPECT_EQ(run.status, c.status) << shown(c.words);
        EXPECT_EQ(run.out, c.out) << shown(c.words);
        EXPECT_EQ(run.err, c.err) << shown(c.words);
    }
}

TEST(CliDispatch, PromptPrintsTheSetupPromptWithoutTheApp)
{
    const CliRun run = runCli({"prompt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(setupPrompt) + "\n");
    // The exact byte count catches an edit in the middle of the prompt that the checks of its
    // beginning and end would miss. It has to be updated together with the text.
    EXPECT_EQ(setupPrompt.size(), 1212u);
    EXPECT_TRUE(setupPrompt.starts_with("Quorvello is installed on this Mac."));
    EXPECT_TRUE(setupPrompt.ends_with("Quorvello won't let you, and that's on purpose."));
    EXPECT_TRUE(run.sent.empty());
}

TEST(CliEvent, RecordsTheHookOnStandardInputSilentlyAndAlwaysSucceeds)
{
    // Created before any call, so that the events land in a temporary folder, and kept alive until
    // that folder has been listed at the end.
    testing::TempHome home;
    // A hook's input of exactly `size` bytes.
    const auto input = [](const std::string& session, std::size_t size) {
        Json hook = {{"hook_event_name", "Stop"}, {"session_id", session}, {"padding", ""}};
        // Measures the hook with empty padding, then adds one `x` for each missing byte; `x` needs
        // no escape in JSON, so the total is exact. For "bad-agent" the bare hook is 64 bytes and
        // gets 36 more to reach 100. A size below the bare length would wrap around, since the
        // subtraction is unsigned.
        hook["padding"] = std::string(size - hook.dump().size(), 'x');
        return hook.dump();
    };
    // One call of six may leave a file. The first input is exactly 1 MiB; the second is one byte
    // longer, so cutting it at the limit loses the final brace and it no longer parses. The others
    // have no agent name, a name with a space, text that is not JSON, and a session id in which
    // \xc3 lacks its UTF-8 continuation byte.
    const std::pair<std::vector<std::string>, std::string> calls[] = {
        {{"event", "claude-code"}, input("whole", 1'048'576)},
        {{"event", "claude-code"}, input("cut", 1'048'577)},
        {{"event"}, input("no-agent", 100)},
        {{"event", "claude code"}, input("bad-agent", 100)},
        {{"event", "claude-code"}, "not json"},
        {{"event", "claude-code"}, "{\"hook_event_name\": \"Stop\", \"session_id\": \"\xc3\x28\"}"},
    };
    for (const auto& [words, hookInput] : calls) {
        const CliRun run = runCli(words, {{"ok", true}}, hookInput);
        // A hook must not disturb the agent that runs it, so rejected input gives the same status
        // 0 and the same silence as a recorded event.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.sent.empty()) << "the app is told through a notification, not a request";
    }
    std::vector<std::string> recorded;
    for (const auto& entry : std::filesystem::directory_iterator(AgentEvents::folder()))
        recorded.push_back(entry.path().filename().string());
    // Comparing the whole list proves both that the good event was stored, under its agent and
    // session name, and that none of the rejected calls left anything. Directory order is
    // unspecified, which does not matter with a single expected entry.
    EXPECT_EQ(recorded, std::vector<std::string>{"claude-code-whole.json"}) << "at most 1 MiB of input is read";
}

} // namespace
} // namespace quorvello
