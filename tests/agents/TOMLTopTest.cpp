#include "agents/TOMLTop.h"

#include "support/Failure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvello {
namespace {

using testing::failureOf;

constexpr auto approval = "approval_policy";
const std::string never = R"(approval_policy = "never")";

std::string refusal(const std::string& key)
{
    return "Couldn't edit " + key + " in ~/.codex/config.toml safely, so it was left alone.";
}

struct Edit {
    const char* name;
    std::string text;
    std::optional<std::string> newLine;
    std::string expected;
};

void expectEdits(std::initializer_list<Edit> edits)
{
    for (const auto& edit : edits) {
        std::string result;
        EXPECT_EQ(failureOf([&] { result = TOMLTop::set(edit.text, approval, edit.newLine); }), "") << edit.name;
        EXPECT_EQ(result, edit.expected) << edit.name;
    }
}

TEST(TOMLTop, InsertsAMissingKeyAsTheVeryFirstLine)
{
    expectEdits({
        {"empty text", "", never, never},
        {"above a comment and a table", "# mine\n[tui]\nnotifications = true\n", never,
         never + "\n# mine\n[tui]\nnotifications = true\n"},
        {"a key only inside a table is no top-level key",
         "model = \"o3\"\n[profiles.careful]\napproval_policy = \"on-request\"\n", never,
         never + "\nmodel = \"o3\"\n[profiles.careful]\napproval_policy = \"on-request\"\n"},
        {"no ending line feed", "model = \"o3\"", never, never + "\nmodel = \"o3\""},
        {"removing a missing key changes nothing", "model = \"o3\"\n[x]\napproval_policy = 1\n", std::nullopt,
         "model = \"o3\"\n[x]\napproval_policy = 1\n"},
        {"removing from the empty text", "", std::nullopt, ""},
    });
    EXPECT_EQ(TOMLTop::line("[profiles.careful]\napproval_policy = \"on-request\"\n", approval), std::nullopt);
}

TEST(TOMLTop, ReplacesAndRemovesTheKeyLineInPlace)
{
    expectEdits({
        {"replaced with its comment", "model = \"o3\"\napproval_policy = \"on-request\" # ask\nx = 1\n", never,
         "model = \"o3\"\n" + never + "\nx = 1\n"},
        {"indented", "  \tapproval_policy=\"on-request\"\n", never, never + "\n"},
        {"double-quoted key", "\"approval_policy\" = 'on-request'\n", never, never + "\n"},
        {"single-quoted key", "'approval_policy' = 'on-request'\n", never, never + "\n"},
        {"removed", "a = 1\napproval_policy = \"on-request\"\nb = 2\n", std::nullopt, "a = 1\nb = 2\n"},
        {"the only line removed", never, std::nullopt, ""},
        {"the only line with its line feed removed", never + "\n", std::nullopt, ""},
        {"carriage returns stay on untouched lines", "a = 1\r\napproval_policy = \"on-request\"\r\nb = 2\r\n", never,
         "a = 1\r\n" + never + "\nb = 2\r\n"},
        {"a line put back keeps the carriage return it was given", "a = 1\r\n" + never + "\nb = 2\r\n",
         "approval_policy = \"on-request\"\r", "a = 1\r\napproval_policy = \"on-request\"\r\nb = 2\r\n"},
    });
}

TEST(TOMLTop, StepsOverStringsArraysAndComments)
{
    expectEdits({
        {"a key line inside a multi-line string",
         "text = \"\"\"\napproval_policy = \"on-request\"\n\"\"\"\napproval_policy = \"on-failure\"\n", never,
         "text = \"\"\"\napproval_policy = \"on-request\"\n\"\"\"\n" + never + "\n"},
        {"a key line inside a multi-line literal string",
         "text = '''first\napproval_policy = \"on-request\"\nlast'''\napproval_policy = \"on-failure\"\n", never,
         "text = '''first\napproval_policy = \"on-request\"\nlast'''\n" + never + "\n"},
        {"a multi-line string opened and closed on one line",
         "text = \"\"\"one line\"\"\"\napproval_policy = \"on-request\"\n", never,
         "text = \"\"\"one line\"\"\"\n" + never + "\n"},
        {"a key line inside a multi-line array, brackets quoted and in comments",
         "notify = [\n  \"a]\",  # ] [\n  \"approval_policy = 1\",\n  [\"nested\"],\n]\n"
         "approval_policy = \"on-request\"\n",
         never,
         "notify = [\n  \"a]\",  # ] [\n  \"approval_policy = 1\",\n  [\"nested\"],\n]\n" + never + "\n"},
        {"a quoted # and [ open neither a comment nor an array",
         "title = \"#[tag\" # [\napproval_policy = \"on-request\"\n", never, "title = \"#[tag\" # [\n" + never + "\n"},
        {"a quoted = is not the key's end", "\"a=b\" = 1\napproval_policy = \"on-request\"\n", never,
         "\"a=b\" = 1\n" + never + "\n"},
    });
}

TEST(TOMLTop, KeysCompareAsWrittenWithCase)
{
    const std::string text = "Approval_Policy = \"on-request\"\n";
    EXPECT_EQ(TOMLTop::line(text, approval), std::nullopt);
    EXPECT_EQ(TOMLTop::set(text, approval, never), never + "\n" + text);
    // A dotted key is one key with its dots; its quoted and bare forms are the same key.
    EXPECT_EQ(TOMLTop::line("\"a.b\" = 1\n", "a.b"), "\"a.b\" = 1");
    EXPECT_EQ(TOMLTop::line("a.b = 1\n", "a"), std::nullopt);
}

TEST(TOMLTop, LineGivesTheWholeFirstLineOfTheKey)
{
    const std::string text =
        "# top\n  approval_policy = \"on-request\"   # asks\r\nsandbox_mode=\"read-only\"\n[t]\nx = 1\n";
    EXPECT_EQ(TOMLTop::line(text, approval), "  approval_policy = \"on-request\"   # asks\r");
    EXPECT_EQ(TOMLTop::line(text, "sandbox_mode"), "sandbox_mode=\"read-only\"");
    EXPECT_EQ(TOMLTop::line(text, "x"), std::nullopt);
    EXPECT_EQ(TOMLTop::line("a = 1\na = 2\n", "a"), "a = 1");
}

TEST(TOMLTop, RefusesAKeyWrittenTwice)
{
    const std::string twice =
        "approval_policy = \"on-request\"\nsandbox_mode = \"read-only\"\napproval_policy = \"x\"\n";
    EXPECT_EQ(failureOf([&] { TOMLTop::check(twice); }),
              "~/.codex/config.toml sets approval_policy twice, so Quorvello left it alone.");
    EXPECT_EQ(failureOf([&] { TOMLTop::check("sandbox_mode = 1\nsandbox_mode = 2\napproval_policy = 1\n"); }),
              "~/.codex/config.toml sets sandbox_mode twice, so Quorvello left it alone.");
    EXPECT_EQ(failureOf([&] { TOMLTop::check("approval_policy = 1\n[t]\napproval_policy = 2\n"); }), "");
    // The first is replaced, the second remains: the edit is refused.
    EXPECT_EQ(failureOf([&] { TOMLTop::set(twice, approval, never); }), refusal(approval));
    EXPECT_EQ(failureOf([&] { TOMLTop::set(twice, approval, std::nullopt); }), refusal(approval));
}

TEST(TOMLTop, RefusesANewLineThatDoesNotSetTheKey)
{
    for (const std::string text : {"", "approval_policy = \"on-request\"\n", "not toml at all\n"})
        for (const std::string newLine : {"# approval_policy = \"never\"", "sandbox_mode = \"read-only\"",
                                          "approval_policy.x = 1", "[approval_policy]",
                                          "approval_policy = 1\napproval_policy = 2"})
            EXPECT_EQ(failureOf([&] { TOMLTop::set(text, approval, newLine); }), refusal(approval))
                << text << " | " << newLine;
}

// Texts that TOML reads otherwise than the line scan does: the scan hides a real key, or takes a line inside a
// string for one. The parse-back check refuses each edit.
TEST(TOMLTop, RefusesEditsThatTomlReadsOtherwise)
{
    const std::string key = "approval_policy = \"on-request\"\n";
    const std::string misread[] = {
        "x = '''\"\"\"'''\n" + key,                    // a literal string holding three double quotes
        "x = \"'''\"\n" + key,                         // a basic string holding three single quotes
        "x = \"\"\"\na \\\"\"\"\n" + key + "\"\"\"\n",  // an escaped quote before two more
        "x = '\u0301['\n" + key,                       // a quote carrying a combining mark is no quote to the scan
        "\xEF\xBB\xBFmodel = \"o3\"\n",                  // a first line is inserted before the byte-order mark
    };
    for (const auto& text : misread) {
        EXPECT_EQ(failureOf([&] { TOMLTop::set(text, approval, never); }), refusal(approval)) << text;
        // Removing the key would leave it (or take a line out of a string); without the key it changes nothing.
        const bool hasKey = text.find(key) != std::string::npos;
        EXPECT_EQ(failureOf([&] { TOMLTop::set(text, approval, std::nullopt); }), hasKey ? refusal(approval) : "")
            << text;
    }
}

TEST(TOMLTop, ChecksTheResultAsTomlOnlyWhenTheTextWasToml)
{
    const std::string text = "approval_policy = \"on-request\"\n";
    // The value of the new line is no TOML value: refused in a TOML file...
    EXPECT_EQ(failureOf([&] { TOMLTop::set(text, approval, "approval_policy = never"); }), refusal(approval));
    // ...and taken as it is in a text that was no TOML to begin with.
    EXPECT_EQ(TOMLTop::set("oops\n" + text, approval, "approval_policy = never"), "oops\napproval_policy = never\n");
    // Removing the start of a multi-line value would leave its rest behind.
    EXPECT_EQ(failureOf([&] { TOMLTop::set("approval_policy = [\n  \"x\",\n]\n", approval, std::nullopt); }),
              refusal(approval));
    // Spelled differently, the same value passes.
    EXPECT_EQ(TOMLTop::set(text, approval, "approval_policy='never' # mine"), "approval_policy='never' # mine\n");
}

TEST(TOMLTop, StripStringsKeepsWhatLiesOutsideStringsBeforeTheComment)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"(a = "x#y" # comment)", "a =  "},
        {R"(a = "say \"hi\" \\" [)", "a =  ["},
        {R"(a = 'C:\dir' b)", "a =  b"},
        {R"(a = "open)", "a = "},
        {"x = [1, 2] # [", "x = [1, 2] "},
        {"a\"\u0301b # c", "a\"\u0301b "},   // a quote with a combining mark opens no string
        {"", ""},
    };
    for (const auto& [line, stripped] : cases)
        EXPECT_EQ(TOMLTop::stripStrings(line), stripped) << line;
}

} // namespace
} // namespace quorvello
