// The program's entry in Codex's config as text: finding its table and entries written by hand, adding or updating
// the table, removing it, and quoting paths; each edited text read back by Python's tomllib.
#include "agents/AIConnect.h"

#include "AgentPeers.h"
#include "core/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::writeText;

const std::string command = "/usr/local/bin/quorvello";
const std::vector<std::string> args = {"mcp"};
const std::string commandLine = "command = \"/usr/local/bin/quorvello\"";
const std::string argsLine = "args = [\"mcp\"]";
const std::string table = "[mcp_servers.quorvello]\n" + commandLine + "\n" + argsLine + "\n";

// Other servers, a sub-table of the program's with a key named like one of its own, and an array of tables.
const std::string neighbours = "# my config\n"
                               "model = \"o3\"\n"
                               "\n"
                               "[mcp_servers.docs]\n"
                               "command = \"docs-server\"\n"
                               "args = [\"--port\", \"1\"]\n"
                               "\n"
                               "[mcp_servers.quorvello]\n"
                               "command = \"/old/quorvello\"\n"
                               "args = [\"x\"]\n"
                               "\n"
                               "[mcp_servers.quorvello.env]\n"
                               "TOKEN = \"secret\"\n"
                               "command = \"not the server's\"\n"
                               "\n"
                               "[[profiles.list]]\n"
                               "command = \"kept\"\n";

// The views hold no text of their own, so the string passed in has to outlive them; a temporary
// wouldn't.
std::vector<std::string_view> linesOf(const std::string& text)
{
    return Text::lines(text);
}

// Python's tomllib reading each text.
std::vector<Json> tomllib(const std::vector<std::string>& texts)
{
    // The directory goes when this returns, by which time the texts are parsed.
    testing::TempDir dir;
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Numbered names keep the files apart; the callers index the results in the order of
        // texts.
        files.push_back(dir / ("config-" + std::to_string(i) + ".toml"));
        writeText(files.back(), texts[i]);
    }
    return testing::parsedByTomllib(files);
}

TEST(CodexEntry, UpdatedTextHoldsTheServerAndEverythingElseAsItWas)
{
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // A new table comes after one blank line: text without a final line break gets two breaks,
    // text with one gets one more, text with two gets none. In a table that's there already,
    // values are replaced where they stand, even over several lines, and a missing args goes right
    // under the header, above command.
    const Case cases[] = {
        {"empty", "", table},
        {"no final line break", "model = \"o3\"", "model = \"o3\"\n\n" + table},
        {"a final line break", "model = \"o3\"\n", "model = \"o3\"\n\n" + table},
        {"two final line breaks", "model = \"o3\"\n\n", "model = \"o3\"\n\n" + table},
        {"a table with another command and no args",
         "[mcp_servers.quorvello]\ncommand = \"/Applications/Old.app/quorvello\"\nstartup_timeout_sec = 20\n",
         "[mcp_servers.quorvello]\n" + argsLine + "\n" + commandLine + "\nstartup_timeout_sec = 20\n"},
        {"args over several lines",
         "[mcp_servers.quorvello]\ncommand = \"/old\"\nargs = [\n  \"cli\",\n  \"mcp\",\n]\nenv = { A = \"1\" }\n",
         table + "env = { A = \"1\" }\n"},
        {"a command over several lines, nested arrays in args",
         "[mcp_servers.quorvello]\ncommand = \"\"\"\n/old\"\"\"\nargs = [\n  [\"a\"],\n  [\"b\"],\n]\n", table},
        {"a header with blanks and quotes",
         "[ mcp_servers . \"quorvello\" ]  # ours\ncommand = 'old'\nargs = []\n",
         "[ mcp_servers . \"quorvello\" ]  # ours\n" + commandLine + "\n" + argsLine + "\n"},
        {"other tables, a sub-table and an array of tables", neighbours,
         [] {
             // The expected text is the original with two lines exchanged, so the command lines of
             // the docs server, the env sub-table and the array of tables must stay as they are.
             std::string expected = neighbours;
             expected.replace(expected.find("command = \"/old/quorvello\"\nargs = [\"x\"]"),
                              std::string("command = \"/old/quorvello\"\nargs = [\"x\"]").size(),
                              commandLine + "\n" + argsLine);
             return expected;
         }()},
        {"no table but a sub-table", "[mcp_servers.quorvello.env]\nA = \"1\"\n",
         "[mcp_servers.quorvello.env]\nA = \"1\"\n\n" + table},
        {"a table that an array of tables ends", "[mcp_servers.quorvello]\n[[profiles.list]]\ncommand = \"kept\"\n",
         "[mcp_servers.quorvello]\n" + commandLine + "\n" + argsLine + "\n[[profiles.list]]\ncommand = \"kept\"\n"},
    };
    // Before and after lie side by side: case i is at 2i and 2i + 1, so case 3 has 6 and 7.
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        const std::string updated = AIConnect::codexUpdated(c.text, command, args);
        EXPECT_EQ(updated, c.expected) << c.what;
        texts.push_back(c.text);
        texts.push_back(updated);
    }
    const auto parsed = tomllib(texts);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The expected document is made from the parsed original, so whatever else the text held
        // must still be there. Indexing creates mcp_servers and quorvello where the original lacks
        // them, as for the empty text.
        Json expected = parsed[2 * i];
        ASSERT_FALSE(expected.contains("error")) << cases[i].what << ": " << expected;
        expected["mcp_servers"]["quorvello"]["command"] = command;
        expected["mcp_servers"]["quorvello"]["args"] = args;
        EXPECT_EQ(parsed[2 * i + 1], expected) << cases[i].what;
    }
}

TEST(CodexEntry, PathsAreQuotedSoThatTomlReadsThemBack)
{
    std::string controls;
    // Starts at 1, which leaves out NUL; the 31 others up to 0x1F all go into one path.
    for (int c = 1; c < 0x20; ++c)
        controls += static_cast<char>(c);
    const std::vector<std::string> paths = {
        "/Users/a \"b\"/c\\d",
        "/Users/x\"\n[mcp_servers.evil]\ncommand = \"/bin/sh",
        "/Volumes/Ümlaut/" + controls + "\x7f/é",
    };
    EXPECT_EQ(AIConnect::tomlQuoted("a\"b\\c\n\x01\x7f"), "\"a\\\"b\\\\c\\n\\u0001\\u007F\"");
    std::vector<std::string> texts;
    // The path serves as command and as first argument, so its quoting is tested in both places.
    for (const auto& path : paths)
        texts.push_back(AIConnect::codexUpdated("", path, {path, "mcp"}));
    const auto parsed = tomllib(texts);
    // The whole document is compared, so a path that ended its own quotes early would show as an
    // extra table or a parse error.
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(parsed[i], (Json{{"mcp_servers",
                                    {{"quorvello", {{"command", paths[i]}, {"args", {paths[i], "mcp"}}}}}}}))
            << texts[i];
}

TEST(CodexEntry, TheProgramsTableIsFoundBetweenHeaders)
{
    struct Case {
        const char* what;
        std::string text;
        // Lines count from 0, the header's own included, and the end is one past the last. In "to
        // the end" the final line break makes an empty fourth line, so the table that starts at 1
        // ends at 4. Blank lines before the next header belong to the range too.
        std::optional<AIConnect::LineRange> range;
    };
    // The multi-line case ends at 6 and not at 2, because ["nested"] stands inside an open list.
    const Case cases[] = {
        {"none", "model = \"o3\"\n[mcp_servers.docs]\n", std::nullopt},
        {"to the end", "a = 1\n[mcp_servers.quorvello]\ncommand = \"x\"\n", AIConnect::LineRange{1, 4}},
        {"to the next table", "[\"mcp_servers\".quorvello]\nx = 1\n\n[other]\n", AIConnect::LineRange{0, 3}},
        {"to an array of tables", "[mcp_servers.quorvello]\nx = 1\n[[list]]\n", AIConnect::LineRange{0, 2}},
        {"over a multi-line value that looks like a header",
         "[mcp_servers.quorvello]\nargs = [\n  [\"nested\"],\n]\nenv = 1\n", AIConnect::LineRange{0, 6}},
        {"a sub-table only", "[mcp_servers.quorvello.env]\nA = 1\n", std::nullopt},
        {"an array of tables of the name", "[[mcp_servers.quorvello]]\nA = 1\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIConnect::codexQuorvelloRange(linesOf(c.text)), c.range) << c.what;
}

TEST(CodexEntry, EntriesWrittenByHandAreDottedKeysAndInlineTables)
{
    // True means that keys, not a header of its own, make the entry. A key is judged by the table
    // it's in: under [other] the same dotted key names something else. It also has to match whole,
    // as quorvello_beta shows, and comments and the inside of a multi-line string don't count.
    const std::pair<std::string, bool> cases[] = {
        {"mcp_servers.quorvello.command = \"x\"\n", true},
        {"mcp_servers.quorvello = { command = \"x\" }\n", true},
        {"\"mcp_servers\".\"quorvello\".command = \"x\"\n", true},
        {"  mcp_servers . quorvello = {command=\"x\"}\n", true},
        {"[mcp_servers]\nquorvello = { command = \"x\" }\n", true},
        {"[ mcp_servers ]\n\"quorvello\".command = \"x\"\n", true},
        {"# mcp_servers.quorvello.command = \"x\"\n", false},
        {"[mcp_servers]\n# quorvello = { command = \"x\" }\n", false},
        {"[mcp_servers.quorvello]\ncommand = \"x\"\n", false},
        {"mcp_servers.quorvello_beta = {}\n", false},
        {"[other]\nmcp_servers.quorvello.command = \"x\"\n", false},
        {"[mcp_servers.other]\nquorvello = 1\n", false},
        {"note = \"\"\"\nmcp_servers.quorvello.command = \"x\"\n\"\"\"\n", false},
        {"", false},
    };
    for (const auto& [text, byHand] : cases)
        EXPECT_EQ(AIConnect::codexInlineQuorvello(text), byHand) << text;
}

TEST(CodexEntry, RemovalTakesTheTableAndItsSubTablesOnly)
{
    // The program's tables lie on both sides of another server's, so removal can't take one
    // stretch of lines. A removed table's trailing blank line goes with it, which leaves one blank
    // line between the tables that stay.
    const std::string text = "model = \"o3\"\n"
                             "\n"
                             "[mcp_servers.quorvello]\n"
                             "command = \"/q\"\n"
                             "args = [\"mcp\"]\n"
                             "\n"
                             "[mcp_servers.other]\n"
                             "command = \"o\"\n"
                             "\n"
                             "[mcp_servers.quorvello.env]\n"
                             "TOKEN = \"t\"\n"
                             "\n"
                             "[[mcp_servers.quorvello.tools]]\n"
                             "name = \"x\"\n"
                             "[profiles.fast]\n"
                             "model = \"o4\"\n";
    const std::string removed = AIConnect::codexWithout(text);
    EXPECT_EQ(removed, "model = \"o3\"\n"
                       "\n"
                       "[mcp_servers.other]\n"
                       "command = \"o\"\n"
                       "\n"
                       "[profiles.fast]\n"
                       "model = \"o4\"\n");
    const auto parsed = tomllib({text, removed});
    // Erasing the one server from the parsed original takes its env and tools along, and what is
    // left is what the edited text must say.
    Json expected = parsed[0];
    expected["mcp_servers"].erase("quorvello");
    EXPECT_EQ(parsed[1], expected);

    // Entries written by hand stay, and so does a sub-table with no [mcp_servers.quorvello] table
    // beside it. The elements are all spelled as std::string because the braced list needs one
    // type.
    for (const std::string& untouched : {std::string("mcp_servers.quorvello.command = \"x\"\n"),
                                         std::string("[mcp_servers.quorvello.env]\nA = 1\n"), std::string()})
        EXPECT_EQ(AIConnect::codexWithout(untouched), untouched);
}

} // namespace
} // namespace quorvello
