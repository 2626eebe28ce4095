/*
 * Tests how the settings files of Claude Code and Codex are found, read and written back under a
 * temporary home. Two AgentFile values put both formats behind one interface, so the same cases
 * run against each: read, let another program act, then write on condition that the file still
 * holds what was read. The other tests take one format at a time: how Claude's JSON is parsed and
 * printed, checked against Python's json module, and how Codex's config follows CODEX_HOME and
 * must be valid UTF-8.
 */
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"

#include "support/Failure.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// One of the two agents' files, seen through its reader and compare-and-swap writer.
struct AgentFile {
    std::string name;
    // A function and not a stored path, because the place depends on the environment, which the
    // fixture sets after these file-level constants are built.
    fs::path (*file)();
    std::string changedRefusal;
    // What the edit writes.
    std::string written;
    // Reads the file, lets `meanwhile` run as another program would, then writes what was read back changed; gives
    // the failure text, "" when written.
    std::function<std::string(const std::function<void()>& meanwhile)> editWhile;
};

const AgentFile claude{"Claude Code", AutoApprove::claudeSettingsFile,
                       "~/.claude/settings.json changed while Quorvello was editing it; try again.",
                       "{\n  \"mine\": true\n}",
                       [](const std::function<void()>& meanwhile) {
                           // The first read stands outside failureOf, so an exception here breaks
                           // the test and is not mistaken for a refused write.
                           const auto read = AutoApprove::readClaude(false);
                           meanwhile();
                           return failureOf([&] {
                               // The edit and the write both get the bytes from before
                               // `meanwhile`. Fresh bytes here would hide the other program's
                               // change.
                               const auto edit = AutoApprove::claudeEdit({{"mine", true}}, read.bytes);
                               AutoApprove::writeClaude(edit, read.bytes);
                           });
                       }};

const AgentFile codex{"Codex", AutoApprove::codexURL,
                      "~/.codex/config.toml changed while Quorvello was editing it; try again.", "mine = true\n",
                      [](const std::function<void()>& meanwhile) {
                          // Unlike Claude's reader this gives plain text, with "" for a missing
                          // file.
                          const auto read = AutoApprove::readCodex();
                          meanwhile();
                          return failureOf([&] { AutoApprove::writeCodex("mine = true\n", read); });
                      }};

class AgentSettingsFiles : public ::testing::Test {
protected:
    TempHome home;
    // Unset for the test, so that a value from the developer's own environment cannot lead
    // codexURL out of the temporary home.
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
};

// What is at a path: "missing", "folder" or the file's content.
std::string found(const fs::path& path)
{
    return !fs::exists(path) ? "missing" : fs::is_directory(path) ? "folder" : "file: " + readText(path);
}

TEST_F(AgentSettingsFiles, WriteOnlyWhileTheFileHoldsWhatWasRead)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;   // nothing: missing
        std::function<void(const fs::path&)> meanwhile;
        bool claudeWrites;
        bool codexWrites;
    };
    const auto nothing = [](const fs::path&) {};
    const auto theirs = [](const fs::path& file) { writeText(file, "{\"theirs\": 1}\n"); };
    // The comparison is on bytes, not on meaning: " \n" and "\n " both hold no settings, yet
    // swapping one for the other refuses the write. The two agents differ in a single row, the
    // empty file that appears.
    const Case cases[] = {
        {"missing, still missing", std::nullopt, nothing, true, true},
        {"blanks only, unchanged", " \n\t\r\n", nothing, true, true},
        {"unchanged", "{}", nothing, true, true},
        {"changed", "{}", theirs, false, false},
        {"blanks changed", " \n", [](const fs::path& file) { writeText(file, "\n "); }, false, false},
        {"appeared", std::nullopt, theirs, false, false},
        // Codex's reader cannot tell a missing config from an empty one: both are the empty text.
        {"appeared empty", std::nullopt, [](const fs::path& file) { writeText(file, ""); }, false, true},
        {"vanished", "{}", [](const fs::path& file) { fs::remove(file); }, false, false},
        {"appeared unreadable", std::nullopt, [](const fs::path& file) { fs::create_directories(file); }, false, false},
        {"unreadable", "{}",
         [](const fs::path& file) {
             // A folder at the file's path cannot be read as a file even by root, whom file
             // permissions would not stop.
             fs::remove(file);
             fs::create_directory(file);
         },
         false, false},
    };
    for (const auto* agent : {&claude, &codex}) {
        for (const auto& c : cases) {
            const std::string label = agent->name + ": " + c.name;
            const auto file = agent->file();
            // Removing the parent clears a folder that an earlier case left at the file's path,
            // and it makes "missing" cover a missing parent folder too.
            fs::remove_all(file.parent_path());
            if (c.before)
                writeText(file, *c.before);
            std::string left;
            const auto failure = agent->editWhile([&] {
                c.meanwhile(file);
                // Recorded after the other program acted, so that a refused write can be shown to
                // leave that program's version in place.
                left = found(file);
            });
            if (agent == &claude ? c.claudeWrites : c.codexWrites) {
                EXPECT_EQ(failure, "") << label;
                EXPECT_EQ(found(file), "file: " + agent->written) << label;
            } else {
                EXPECT_EQ(failure, agent->changedRefusal) << label;
                EXPECT_EQ(found(file), left) << label;
            }
        }
    }
}

TEST_F(AgentSettingsFiles, EditsKeepALinkAndAPrivateFile)
{
    for (const auto* agent : {&claude, &codex}) {
        const auto file = agent->file();
        // The two agents' file names differ, so both can keep their real file in the same folder.
        const auto real = home.path() / "dotfiles" / file.filename();
        writeText(real, "", fs::perms(0600));
        fs::create_directories(file.parent_path());
        fs::create_symlink(real, file);
        // The write has to reach the link's target. Renaming a new file over the link would fail
        // the symlink check, and a new target with default permissions would fail the 0600 check.
        EXPECT_EQ(agent->editWhile([] {}), "") << agent->name;
        EXPECT_TRUE(fs::is_symlink(file)) << agent->name;
        EXPECT_EQ(readText(real), agent->written) << agent->name;
        EXPECT_EQ(fs::status(real).permissions(), fs::perms(0600)) << agent->name;
    }
}

TEST_F(AgentSettingsFiles, ClaudeSettingsReadAsAnObjectWithTheirBytes)
{
    const auto file = AutoApprove::claudeSettingsFile();
    EXPECT_EQ(file, home.path() / ".claude/settings.json");

    const auto missing = AutoApprove::readClaude(false);
    EXPECT_EQ(missing.settings, Json::object());
    // Absent bytes tell a missing file from an empty one, although both give an empty object as
    // settings.
    EXPECT_EQ(missing.bytes, std::nullopt);

    // The second text contains a no-break space, which JSON does not count as whitespace; it still
    // reads as blank, and the bytes keep it unchanged.
    for (const std::string text : {"", " \r\n\t\u00A0\n", "{\"a\": {\"b\": [1, \"/x\"]}}"}) {
        writeText(file, text);
        const auto read = AutoApprove::readClaude(false);
        EXPECT_EQ(read.bytes, text);
        EXPECT_EQ(read.settings, text.find('{') == std::string::npos ? Json::object() : Json::parse(text)) << text;
    }

    // These cover valid JSON that is not an object, a cut-off text, content after the first value,
    // a comment and a byte that is not UTF-8.
    const std::string broken[] = {"[1, 2]", "{\"a\": ", "null", "\"text\"", "{} {}", "{\"a\": 1} // note",
                                  "{\"a\": \"\xff\"}"};
    for (const auto& text : broken) {
        writeText(file, text);
        EXPECT_EQ(failureOf([] { AutoApprove::readClaude(false); }),
                  "Couldn't read ~/.claude/settings.json (it isn't plain JSON), so nothing was changed.")
            << text;
        // The flag changes the message: true is for reading the file in order to put it back.
        EXPECT_EQ(failureOf([] { AutoApprove::readClaude(true); }),
                  "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened).")
            << text;
        EXPECT_EQ(readText(file), text);
    }
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(failureOf([] { AutoApprove::readClaude(true); }),
              "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened).");
}

TEST_F(AgentSettingsFiles, NewClaudeSettingsAreWrittenAsSortedPrettyJsonWithPlainSlashes)
{
    // The keys stand out of order here, such as zeta first and y before x, while the file must
    // have them sorted. 18446744073709551615 is the largest unsigned 64-bit number, so passing it
    // through a signed integer or a double would change it.
    const Json settings = {
        {"zeta", {{"b", 1}, {"a", {{{"y", true}, {"x", nullptr}}}}}},
        {"permissions", {{"defaultMode", "bypassPermissions"}, {"allow", {"Bash(/usr/local/bin/quorvello:*)"}}}},
        {"env", {{"PATH", "/usr/bin:/bin"}, {"NAME", "Ид ✓ \"q\" \\ \t"}}},
        {"numbers", {0, -1, 2.5, 1e300, 18446744073709551615ull}},
        {"empty", {{"object", Json::object()}, {"array", Json::array()}}},
    };
    AutoApprove::writeClaude(AutoApprove::claudeEdit(settings, std::nullopt), std::nullopt);
    const auto text = readText(AutoApprove::claudeSettingsFile());
    // JSON also allows a slash to be written with a backslash before it, which would parse to the
    // same value, so the text itself is searched.
    EXPECT_EQ(text.find("\\/"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Bash(/usr/local/bin/quorvello:*)\""), std::string::npos) << text;
    // The file is exactly the edit's text, with nothing added by the writer, not even a final
    // newline.
    EXPECT_EQ(text, AutoApprove::claudeEdit(settings, std::nullopt).text);

    // Python's json module: the same value, every object's keys in ascending order, one member per line.
    const auto python = runPython(R"(
import json, sys
def ordered(pairs):
    keys = [k for k, _ in pairs]
    assert keys == sorted(keys), keys
    return dict(pairs)
text = open(sys.argv[1], encoding='utf-8').read()
value = json.loads(text, object_pairs_hook=ordered)
assert text == json.dumps(value, indent=2, ensure_ascii=False), text
print(json.dumps(value))
)",
                                  {AutoApprove::claudeSettingsFile().string()});
    ASSERT_EQ(python.status, 0) << python.err;
    // Python prints the value it parsed, so this compares what another reader understood with what
    // was meant.
    EXPECT_EQ(Json::parse(python.out), settings);

    // A number that JSON cannot hold is no reason to write null in its place.
    EXPECT_NE(failureOf([&] { AutoApprove::claudeEdit({{"x", std::nan("")}}, text); }), "");
    EXPECT_EQ(readText(AutoApprove::claudeSettingsFile()), text);
}

TEST_F(AgentSettingsFiles, CodexConfigIsUtf8TextFoundThroughCodexHome)
{
    TempDir elsewhere;
    struct Case {
        std::optional<std::string> codexHome;
        fs::path expected;
    };
    const Case cases[] = {
        {std::nullopt, home.path() / ".codex/config.toml"},
        {"", home.path() / ".codex/config.toml"},   // empty counts as unset, as Codex takes it
        {elsewhere.path().string(), elsewhere / "config.toml"},
        {(elsewhere / "not/yet").string(), elsewhere / "not/yet/config.toml"},
    };
    for (const auto& c : cases) {
        // Lasts for one pass of the loop; its end restores the unset variable of the fixture.
        ScopedEnv variable("CODEX_HOME", c.codexHome);
        EXPECT_EQ(AutoApprove::codexURL(), c.expected);
        EXPECT_EQ(AutoApprove::readCodex(), "");
        // The expected text "" matches a missing file, and the last case shows that the folders on
        // the way are created as well.
        AutoApprove::writeCodex("model = \"o3\"\n", "");
        EXPECT_EQ(readText(c.expected), "model = \"o3\"\n");
        EXPECT_EQ(AutoApprove::readCodex(), "model = \"o3\"\n");

        // The bytes C0 AF are an overlong form of a slash, which UTF-8 forbids, so the reader
        // refuses the file.
        writeText(c.expected, "model = \"\xC0\xAF\"\n");
        EXPECT_EQ(failureOf([] { AutoApprove::readCodex(); }),
                  "Couldn't read ~/.codex/config.toml, so nothing was changed.");
        // The expected text equals the bytes on disk, but a file that cannot be read as UTF-8
        // still counts as changed, and the write is refused.
        EXPECT_EQ(failureOf([] { AutoApprove::writeCodex("x = 1\n", "model = \"\xC0\xAF\"\n"); }),
                  "~/.codex/config.toml changed while Quorvello was editing it; try again.");
        EXPECT_EQ(readText(c.expected), "model = \"\xC0\xAF\"\n");
        // The first two cases share one path, so the second needs the file gone for its read to
        // give "" again.
        fs::remove(c.expected);
    }
}

} // namespace
} // namespace quorvello
