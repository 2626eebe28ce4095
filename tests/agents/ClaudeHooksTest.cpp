// Quorvello's hooks in Claude Code's settings: adding, removing and finding them on settings fixtures, installing
// them into the file, and the shell line they run.
#include "agents/ClaudeHooks.h"

#include "host/Fakes.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;

// Through the bundle's executable the line needs the extra argument cli; through the link it goes
// straight to event.
const std::string bundleLine = "[ -x '/Applications/Quorvello.app/Contents/MacOS/Quorvello' ] && "
                               "'/Applications/Quorvello.app/Contents/MacOS/Quorvello' cli event claude-code; exit 0";
const std::string linkLine =
    "[ -x '/usr/local/bin/quorvello' ] && '/usr/local/bin/quorvello' event claude-code; exit 0";

// The timeout is part of what the program writes, so comparisons with whole settings check it as
// well.
Json ours(const std::string& command = bundleLine)
{
    return {{"type", "command"}, {"command", command}, {"timeout", 10}};
}
// A hook of the user's own, told apart from the program's by its command text and by having no
// timeout.
Json command(const std::string& line)
{
    return {{"type", "command"}, {"command", line}};
}
// Taking a vector keeps a single hook inside a list, the shape that the settings need.
Json group(std::vector<Json> hooks)
{
    return {{"hooks", hooks}};
}
// Every one of the five events with the program's one group.
Json allEvents(const std::string& line = bundleLine)
{
    Json hooks = Json::object();
    // Json::array spells out a list of one group, because braces around a single Json value may be
    // read as a copy of that value instead of a list.
    for (const auto event : ClaudeHooks::events)
        hooks[std::string(event)] = Json::array({group({ours(line)})});
    return hooks;
}

const Json userHook = command("afplay /System/Library/Sounds/Glass.aiff");

// The cases fix what counts as the program's hook and how far the removal reaches: the hook, then
// a group left without hooks, then an event left without groups, and at last the "hooks" member
// itself.
TEST(ClaudeHooks, WithoutRemovesOnlyTheProgramsHooks)
{
    struct Case {
        const char* what;
        Json settings;
        Json expected;
        bool removed;
    };
    // A command is the program's when it holds "event claude-code" in exactly that case and the
    // program's name in any case. So "/opt/QuorVello/q event claude-code" goes, while "echo event
    // claude-code" lacks the name and "quorvello event Claude-Code" misses the verb. A list with a
    // stray 7 in it is left whole, even though it holds a group of the program's, and an event
    // that was empty from the start stays.
    const Case cases[] = {
        {"no hooks", {{"model", "opus"}}, {{"model", "opus"}}, false},
        {"hooks that are no object", {{"hooks", "none"}}, {{"hooks", "none"}}, false},
        {"hooks that are null", {{"hooks", nullptr}}, {{"hooks", nullptr}}, false},
        {"only the program's", {{"model", "opus"}, {"hooks", allEvents()}}, {{"model", "opus"}}, true},
        {"the user's stay in their order",
         {{"hooks", {{"Stop", {group({userHook}), group({ours()}), group({command("say done")})}}}}},
         {{"hooks", {{"Stop", {group({userHook}), group({command("say done")})}}}}},
         true},
        {"a mixed group keeps the user's hook",
         {{"hooks", {{"Stop", Json::array({{{"matcher", "*"}, {"hooks", {ours(), userHook}}}})}}}},
         {{"hooks", {{"Stop", Json::array({{{"matcher", "*"}, {"hooks", Json::array({userHook})}}})}}}},
         true},
        {"a command needs both the verb and the name, the name in any case",
         {{"hooks",
           {{"Stop",
             {group({command("echo event claude-code")}), group({command("/opt/QuorVello/q event claude-code")}),
              group({command("quorvello event Claude-Code")})}}}}},
         {{"hooks",
           {{"Stop", {group({command("echo event claude-code")}), group({command("quorvello event Claude-Code")})}}}}},
         true},
        {"an event that is no list of objects is left alone",
         {{"hooks", {{"Stop", "quorvello event claude-code"}, {"Notification", {group({ours()}), 7}}}}},
         {{"hooks", {{"Stop", "quorvello event claude-code"}, {"Notification", {group({ours()}), 7}}}}},
         false},
        {"the user's groups without a list and empty events stay as they are",
         {{"hooks",
           {{"Stop", {{{"matcher", "x"}}, {{"hooks", "text"}}, group({ours()})}}, {"SessionEnd", Json::array()}}}},
         {{"hooks", {{"Stop", {{{"matcher", "x"}}, {{"hooks", "text"}}}}, {"SessionEnd", Json::array()}}}},
         true},
    };
    for (const auto& c : cases) {
        const auto result = ClaudeHooks::without(c.settings);
        EXPECT_EQ(result.settings, c.expected) << c.what << "\n" << result.settings.dump();
        // The flag tells a caller whether anything was removed, so it must stay false where the
        // settings come back unchanged.
        EXPECT_EQ(result.any, c.removed) << c.what;
    }
}

// Unlike removal, adding has to end with a usable list on each of the five events, so it replaces
// values of the wrong shape that removal leaves alone.
TEST(ClaudeHooks, WithAppendsOneGroupOfTheProgramsToEachEventAfterTheUsers)
{
    struct Case {
        const char* what;
        Json settings;
        Json expected;
    };
    // The expected result starts from the program's group on each of its events; then Stop gets
    // the user's group in front, and PreToolUse, which is not one of those events, holds the
    // user's group alone.
    Json userFirst = allEvents(linkLine);
    userFirst["Stop"] = {group({userHook}), group({ours(linkLine)})};
    userFirst["PreToolUse"] = Json::array({group({userHook})});
    // Here Stop began as one group holding the user's hook and an older line. The older line
    // leaves that group, and the new one arrives in a group of its own behind it.
    Json replaced = allEvents(linkLine);
    replaced["Stop"] = {group({userHook}), group({ours(linkLine)})};
    // In the case with Notification the 7 spoils the whole list, so the user's group beside it is
    // replaced too.
    const Case cases[] = {
        {"nothing yet", Json::object(), {{"hooks", allEvents(linkLine)}}},
        {"the user's first, other events untouched",
         {{"model", "opus"},
          {"hooks", {{"Stop", Json::array({group({userHook})})}, {"PreToolUse", Json::array({group({userHook})})}}}},
         {{"model", "opus"}, {"hooks", userFirst}}},
        {"hooks that are no object are replaced", {{"hooks", "none"}}, {{"hooks", allEvents(linkLine)}}},
        {"an event that is no list of objects is replaced",
         {{"hooks", {{"Stop", "x"}, {"Notification", {group({userHook}), 7}}}}}, {{"hooks", allEvents(linkLine)}}},
        {"an older line of the program's is replaced, the user's mixed hook kept",
         {{"hooks",
           {{"Stop", Json::array({group({userHook, ours(bundleLine)})})},
            {"SessionEnd", Json::array({group({ours(bundleLine)})})}}}},
         {{"hooks", replaced}}},
    };
    for (const auto& c : cases) {
        const Json result = ClaudeHooks::with(c.settings, linkLine);
        EXPECT_EQ(result, c.expected) << c.what << "\n" << result.dump();
        // Adding has to take out the program's earlier groups first; otherwise each further
        // install would leave one more group on each event.
        EXPECT_EQ(ClaudeHooks::with(result, linkLine), result) << c.what << ": installing again changes nothing";
    }
}

// The tests below work on a real settings file in a temporary home, each test with a fresh one.
struct ClaudeHooksFile : ::testing::Test {
    testing::TempHome home;
    // Members are set up in the order they are declared, so home has to stand before this path,
    // which is built from it.
    const fs::path settings = home.path() / ".claude/settings.json";

    static mode_t mode(const fs::path& file)
    {
        // The mask drops the file type and keeps the permission bits. A file that can't be
        // examined gives 0, which matches none of the modes expected below.
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    Json stored() const { return Json::parse(readText(settings)); }
};

// A partial or outdated setup has to count as not installed, and so does a file that is missing or
// can't be parsed.
TEST_F(ClaudeHooksFile, InstalledOnlyWithTheExactLineOnAllFiveEvents)
{
    EXPECT_FALSE(ClaudeHooks::installed(bundleLine)) << "no file";

    Json four = allEvents();
    four.erase("SessionEnd");
    // The program's hook may stand anywhere in an event: here it is the second hook of the second
    // group.
    Json amongOthers = allEvents();
    amongOthers["Stop"] = {group({userHook}), group({userHook, ours()})};
    // Stop still holds the exact line, but the added string makes it a list not only of objects,
    // and that is enough for a no.
    Json notObjects = allEvents();
    notObjects["Stop"].push_back("x");
    // The line is compared character by character, so one blank at the end makes it a different
    // line.
    const std::pair<Json, bool> cases[] = {
        {{{"hooks", allEvents()}}, true},
        {{{"hooks", amongOthers}}, true},
        {{{"hooks", four}}, false},
        {{{"hooks", allEvents(bundleLine + " ")}}, false},
        {{{"hooks", allEvents(linkLine)}}, false},
        {{{"hooks", notObjects}}, false},
        {{{"hooks", "none"}}, false},
    };
    for (const auto& [content, installed] : cases) {
        writeText(settings, content.dump());
        EXPECT_EQ(ClaudeHooks::installed(bundleLine), installed) << content.dump();
    }
    // Text that can't be parsed has to give false rather than an exception.
    writeText(settings, "{ not json");
    EXPECT_FALSE(ClaudeHooks::installed(bundleLine));
}

TEST_F(ClaudeHooksFile, InstallingIntoNoFileWritesOnlyTheHooksPrivately)
{
    EXPECT_EQ(ClaudeHooks::install(bundleLine), std::nullopt);
    EXPECT_EQ(stored(), (Json{{"hooks", allEvents()}}));
    // A file that the program creates is open to its owner alone; one that was there before keeps
    // its mode, as the next test shows.
    EXPECT_EQ(mode(settings), 0600u);
    EXPECT_FALSE(fs::exists(ClaudeHooks::backupFile())) << "nothing to keep";
    EXPECT_TRUE(ClaudeHooks::installed(bundleLine));
}

// Two installs in a row show that the backup holds the file as it was just before the latest
// install, not the very first version.
TEST_F(ClaudeHooksFile, EachInstallKeepsTheFileAsItWasWithItsModeFirst)
{
    const std::string original = R"({"env": {"API_KEY": "secret"}, "hooks": {"Stop": [{"hooks": [{"type": "command", "command": "say done"}]}]}})";
    // 0640 differs from the 0600 given to new files, so a mode that was not carried over would
    // show.
    writeText(settings, original, fs::perms(0640));

    EXPECT_EQ(ClaudeHooks::install(bundleLine), std::nullopt);
    EXPECT_EQ(readText(ClaudeHooks::backupFile()), original);
    EXPECT_EQ(mode(ClaudeHooks::backupFile()), 0640u);
    EXPECT_EQ(mode(settings), 0640u);
    EXPECT_EQ(stored(), ClaudeHooks::with(Json::parse(original), bundleLine));

    // After the command-line link appeared: its line in place of the bundle's, once per event.
    const std::string first = readText(settings);
    EXPECT_EQ(ClaudeHooks::install(linkLine), std::nullopt);
    // The second install writes over the first backup, so the original text is no longer there.
    EXPECT_EQ(readText(ClaudeHooks::backupFile()), first);
    // The result equals adding the link's line straight to the original, so nothing of the
    // bundle's line is left behind.
    EXPECT_EQ(stored(), ClaudeHooks::with(Json::parse(original), linkLine));
    EXPECT_TRUE(ClaudeHooks::installed(linkLine));
    EXPECT_FALSE(ClaudeHooks::installed(bundleLine));
    // One group is the user's and one the program's; a third would mean that the older line had
    // stayed.
    EXPECT_EQ(stored()["hooks"]["Stop"].size(), 2u);
}

// There are three ways to fail: settings of the wrong shape, a backup that can't be written, and a
// file changed in between. After each one the settings must read as they did before the call.
TEST_F(ClaudeHooksFile, AFailedInstallSaysWhyAndLeavesTheFileAsItWas)
{
    // This parses as JSON, but it is a list, and hooks can only be added to an object.
    writeText(settings, "[1, 2]");
    EXPECT_EQ(ClaudeHooks::install(bundleLine),
              "Couldn't read ~/.claude/settings.json (it isn't plain JSON), so nothing was changed.");
    EXPECT_EQ(readText(settings), "[1, 2]");
    EXPECT_FALSE(fs::exists(ClaudeHooks::backupFile()));

    writeText(settings, R"({"model": "opus"})");
    // A directory in the backup's place makes writing it fail even for root, whom file permissions
    // would not stop.
    fs::create_directories(ClaudeHooks::backupFile());
    const auto refused = ClaudeHooks::install(bundleLine);
    ASSERT_TRUE(refused);
    // Only the beginning is compared, because the reason that follows is not the program's fixed
    // text.
    EXPECT_TRUE(refused->starts_with("Couldn't write ~/.claude/settings.json.quorvello-backup: ")) << *refused;
    EXPECT_EQ(readText(settings), R"({"model": "opus"})");
    // The directory has to go, or the next refusal could come from the backup instead of the
    // changed file.
    fs::remove(ClaudeHooks::backupFile());

    // Another editor changed the file after it was read: its change stays.
    const auto read = AutoApprove::readClaude(false);
    // This write falls between reading and installing. Going ahead with the earlier content would
    // bring back "opus" and lose "sonnet".
    writeText(settings, R"({"model": "sonnet"})");
    EXPECT_EQ(ClaudeHooks::install(read, bundleLine),
              "~/.claude/settings.json changed while Quorvello was editing it; try again.");
    EXPECT_EQ(readText(settings), R"({"model": "sonnet"})");
}

// Runs the hook's line under a shell with a hook's input, as Claude Code does; the program records how it was run.
struct HookLine : ::testing::Test {
    testing::TempHome home;
    // A root whose path holds the characters that quoting must keep: a quote, blanks and a dollar sign.
    testing::TempDir root{"it's a $HOME for `hooks`"};
    // The root moves the places where the program looks for itself into the temporary directory,
    // so the test can create and remove the link there.
    testing::ScopedEnv machine{"QUORVELLO_ROOT", root.path().string()};
    const fs::path executable = root / "Applications/Quorvello.app/Contents/MacOS/Quorvello";
    const fs::path link = root / "usr/local/bin/quorvello";
    const fs::path ran = home.path() / "ran";
    // The host holds a pointer to this bundle, so the bundle is declared first and outlives it.
    FakeMainBundle bundle;
    ScopedHost host{{.mainBundle = &bundle}};

    HookLine()
    {
        // The script writes the path it was started by, then each argument on its own line, then
        // its input. It exits with 3 so that a status of 0 can only come from the hook line
        // itself.
        writeText(executable, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$RAN\"\ncat >> \"$RAN\"\nexit 3\n",
                  fs::perms(0755));
        bundle.executable = executable.string();
    }
    testing::ProgramResult run(const std::string& shell) const
    {
        // The line is worked out anew on each call, so it follows a link that was created or
        // removed since the last one.
        return testing::runProgram({shell, "-c", ClaudeHooks::currentCommand()}, R"({"hook_event_name":"Stop"})",
                                   std::vector<std::string>{"RAN=" + ran.string(), "PATH=/usr/bin:/bin"});
    }
};

TEST_F(HookLine, RunsTheExecutableOrTheLinkWithItsArgumentsUnderDashAndBash)
{
    for (const std::string shell : {"/bin/dash", "/bin/bash"}) {
        // The pass for the first shell leaves its link behind, and the direct run needs it gone.
        fs::remove(link);
        const auto direct = run(shell);
        EXPECT_EQ(direct.status, 0) << shell << " " << direct.err;
        // The path comes back in one piece, quote, blanks and dollar sign included, which shows
        // that neither shell split or expanded it.
        EXPECT_EQ(readText(ran), executable.string() + "\ncli\nevent\nclaude-code\n{\"hook_event_name\":\"Stop\"}")
            << shell;

        fs::create_directories(link.parent_path());
        fs::create_symlink(executable, link);
        const auto linked = run(shell);
        EXPECT_EQ(linked.status, 0) << shell << " " << linked.err;
        // The first line names the link rather than its target, so the link was preferred although
        // the executable was there too, and cli is gone from the arguments.
        EXPECT_EQ(readText(ran), link.string() + "\nevent\nclaude-code\n{\"hook_event_name\":\"Stop\"}") << shell;
        // The record is removed so that the check after the loop can take any such file as proof
        // that something ran.
        fs::remove(ran);
    }
    // Without the program the hook does nothing and still succeeds.
    fs::remove(executable);
    // The link from the last pass now points at nothing. Since -x follows links, the test in the
    // line fails and the program is not started.
    for (const std::string shell : {"/bin/dash", "/bin/bash"}) {
        const auto missing = run(shell);
        EXPECT_EQ(missing.status, 0) << shell;
        // Nothing may reach the error output either, so the shell must not even try to start the
        // missing program.
        EXPECT_EQ(missing.err, "") << shell;
        EXPECT_FALSE(fs::exists(ran)) << shell;
    }
}

TEST(HookLineText, IsTheSystemsOwnWithTheRootSlash)
{
    // With the root unset, the paths in the line have to come out as plain system paths, with no
    // prefix and no doubled slash.
    testing::ScopedEnv root("QUORVELLO_ROOT", std::nullopt);
    FakeMainBundle bundle;
    ScopedHost host({.mainBundle = &bundle});
    // The bundle has no executable set yet, so the line falls back to the usual place under
    // /Applications.
    EXPECT_EQ(ClaudeHooks::currentCommand(), bundleLine) << "an executable that cannot be told";
    bundle.executable = "/Applications/Quorvello.app/Contents/MacOS/Quorvello";
    EXPECT_EQ(ClaudeHooks::currentCommand(), bundleLine);
    // A bundle kept elsewhere is named by its own path, not by the fallback.
    bundle.executable = "/Users/ann/Downloads/Quorvello.app/Contents/MacOS/Quorvello";
    EXPECT_EQ(ClaudeHooks::currentCommand(),
              "[ -x '/Users/ann/Downloads/Quorvello.app/Contents/MacOS/Quorvello' ] && "
              "'/Users/ann/Downloads/Quorvello.app/Contents/MacOS/Quorvello' cli event claude-code; exit 0");
}

} // namespace
} // namespace quorvello
