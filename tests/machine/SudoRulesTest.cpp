/*
 * Checks a parser and matcher for sudoers text: which command lines a user may run, with or
 * without a password, and how errors and listings are reported. Most tests go through check(),
 * which parses the text with grants(), splits the command with words() and asks for a verdict on
 * the fixed host name "host". The rule the program installs is rebuilt by ruleText() from
 * whitelist(), so the same list serves as the rule's content and as the commands that must pass.
 */
#include "machine/tools/SudoRules.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using SudoRules::Verdict;


// The seventeen command lines the program's rule lists, under a machine's root.
std::vector<std::string> whitelist()
{
    // Eight pmset settings, five wake times, two tmutil and two rm commands make the seventeen.
    // The /m prefix belongs to each path, so the same tool without it is another command.
    std::vector<std::string> lines;
    for (const char* args : {"-a disablesleep 1", "-a disablesleep 0", "-b powermode 0", "-b powermode 1",
                             "-b powermode 2", "-b lowpowermode 0", "-b lowpowermode 1", "sleepnow"})
        lines.push_back("/m/usr/bin/pmset " + std::string(args));
    for (int step : {3600, 1800, 900, 300, 60})
        lines.push_back("/m/usr/bin/pmset relative wake " + std::to_string(step));
    lines.push_back("/m/usr/bin/tmutil disable");
    lines.push_back("/m/usr/bin/tmutil enable");
    lines.push_back("/m/bin/rm -f /m/private/etc/sudoers.d/quorvello");
    lines.push_back("/m/bin/rm -f /m/usr/local/bin/quorvello");
    return lines;
}

std::string ruleText(const std::string& user)
{
    // The separator goes before each line but the first, since a trailing comma would leave an
    // empty entry in the alias.
    std::string alias;
    for (const auto& line : whitelist())
        alias += (alias.empty() ? "" : ", ") + line;
    return "# Installed by Quorvello. Lets Quorvello flip only these power switches without a password.\n"
           "Cmnd_Alias QUORVELLO_PMSET = " + alias + "\n" + user + " ALL=(root) NOPASSWD: QUORVELLO_PMSET\n";
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed. Runs of spaces
    // give no empty words, and quotes are not interpreted: "/bin/ls  -l" gives "/bin/ls" and "-l".
    for (char c : line + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            result.push_back(word);
            word.clear();
        }
    }
    return result;
}

std::vector<SudoRules::Grant> grants(const std::string& text)
{
    auto parsed = SudoRules::parse(text);
    // EXPECT is used because ASSERT cannot return from a function with a result. After a syntax
    // error the test goes on with no grants.
    EXPECT_TRUE(std::holds_alternative<std::vector<SudoRules::Grant>>(parsed)) << text;
    return std::holds_alternative<std::vector<SudoRules::Grant>>(parsed)
        ? std::get<std::vector<SudoRules::Grant>>(parsed)
        : std::vector<SudoRules::Grant>{};
}

Verdict check(const std::string& text, const std::string& command, const std::string& user = "ann")
{
    return SudoRules::check(grants(text), user, "host", words(command));
}

TEST(SudoRules, TheProgramsRuleAllowsExactlyItsSeventeenCommandLines)
{
    const auto rule = grants(ruleText("ann"));
    for (const auto& line : whitelist())
        EXPECT_EQ(SudoRules::check(rule, "ann", "host", words(line)), Verdict::allowed) << line;
    // Near misses: a value outside the list, an extra argument, no arguments, the path without its
    // root, a wake time between two listed ones. A match on the tool or on the beginning of the
    // line alone would let some of them through.
    for (const char* other :
         {"/m/usr/bin/pmset -a disablesleep 2", "/m/usr/bin/pmset -a disablesleep 1 extra", "/m/usr/bin/pmset",
          "/usr/bin/pmset -a disablesleep 1", "/m/usr/bin/pmset relative wake 120", "/m/bin/rm -f /etc/passwd",
          "/m/bin/sh -c id", "/m/usr/bin/pmset -b powermode 3"})
        EXPECT_EQ(SudoRules::check(rule, "ann", "host", words(other)), Verdict::notAllowed) << other;
    EXPECT_EQ(SudoRules::check(rule, "root", "host", words(whitelist()[0])), Verdict::notAllowed);
}

// A command without arguments in the rule accepts any, the quoted empty string accepts none, and
// written arguments must match exactly. Spacing between them does not count, and an escaped comma
// belongs to the argument instead of ending the command.
TEST(SudoRules, ArgumentsAnyNoneOrExactly)
{
    EXPECT_EQ(check("ann ALL=(root) NOPASSWD: /bin/ls", "/bin/ls -la /"), Verdict::allowed);
    EXPECT_EQ(check("ann ALL=(root) NOPASSWD: /bin/ls \"\"", "/bin/ls"), Verdict::allowed);
    EXPECT_EQ(check("ann ALL=(root) NOPASSWD: /bin/ls \"\"", "/bin/ls -l"), Verdict::notAllowed);
    EXPECT_EQ(check("ann ALL=(root) NOPASSWD: /bin/ls   -l    /", "/bin/ls -l /"), Verdict::allowed);
    EXPECT_EQ(check("ann ALL=(root) NOPASSWD: /bin/echo a\\,b", "/bin/echo a,b"), Verdict::allowed);
}

TEST(SudoRules, TheLastMatchingGrantDecides)
{
    // Ann matches both lines for /bin/rm, so the later PASSWD wins over the earlier NOPASSWD. Bob
    // matches only the first line and keeps his grant.
    const std::string text = "ann, bob ALL=(ALL:ALL) NOPASSWD: ALL\nann ALL=(root) PASSWD: /bin/rm\n";
    EXPECT_EQ(check(text, "/bin/ls"), Verdict::allowed);
    EXPECT_EQ(check(text, "/bin/rm -rf /"), Verdict::passwordRequired);
    EXPECT_EQ(check(text, "/bin/rm -rf /", "bob"), Verdict::allowed);
    EXPECT_EQ(check(text, "/bin/ls", "eve"), Verdict::notAllowed);
}

// check() is given no run-as user: a grant for bob alone does not count, while one without a
// run-as list does. Without a NOPASSWD tag the command is allowed only with a password.
TEST(SudoRules, HostsAndRunAsUsersMustMatch)
{
    EXPECT_EQ(check("ann otherhost=(root) NOPASSWD: ALL", "/bin/ls"), Verdict::notAllowed);
    EXPECT_EQ(check("ann host=(root) NOPASSWD: ALL", "/bin/ls"), Verdict::allowed);
    EXPECT_EQ(check("ann ALL=(bob) NOPASSWD: ALL", "/bin/ls"), Verdict::notAllowed);
    EXPECT_EQ(check("ann ALL=NOPASSWD: ALL", "/bin/ls"), Verdict::allowed);
    EXPECT_EQ(check("ann ALL=(root) /bin/ls", "/bin/ls"), Verdict::passwordRequired);
}

TEST(SudoRules, CommentsDefaultsAndContinuedLines)
{
    const std::string text = "# a comment\n\nDefaults env_reset\nCmnd_Alias TOOLS = /bin/ls, \\\n  /bin/cat\n"
                             "ann ALL=(root) \\\nNOPASSWD: TOOLS\n";
    EXPECT_EQ(check(text, "/bin/cat /etc/hostname"), Verdict::allowed);
    EXPECT_EQ(check(text, "/bin/ls"), Verdict::allowed);
}

TEST(SudoRules, SyntaxErrorsNameTheirLine)
{
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"ann ALL=(root) NOPASSWD: UNDEFINED", 1},
        {"# ok\nCmnd_Alias lower = /bin/ls", 2},
        {"garbage", 1},
        {"\n\n#include /etc/other", 3},
        {"ann ALL=(root) NOPASSWD: bin/ls", 1},
        {"ann ALL=(root) NOPASSWD: /bin/ls : bob ALL=ALL", 1},
        {"ann ALL=(root NOPASSWD: /bin/ls", 1},
    };
    for (const auto& c : cases) {
        auto parsed = SudoRules::parse(c.text);
        ASSERT_TRUE(std::holds_alternative<SudoRules::SyntaxError>(parsed)) << c.text;
        EXPECT_EQ(std::get<SudoRules::SyntaxError>(parsed).line, c.line) << c.text;
    }
}

TEST(SudoRules, ListingShowsWhatTheUserMayRun)
{
    // Ann's two commands share one line with their tag, while bob's grant, which has no tag, is
    // listed without one.
    const auto rule = grants("ann ALL=(root) NOPASSWD: /bin/ls, /bin/echo \"\"\nbob ALL=(root) ALL\n");
    EXPECT_EQ(SudoRules::listing(rule, "ann", "host"),
              std::vector<std::string>{"(root) NOPASSWD: /bin/ls, /bin/echo \"\""});
    EXPECT_EQ(SudoRules::listing(rule, "bob", "host"), std::vector<std::string>{"(root) ALL"});
    EXPECT_TRUE(SudoRules::listing(rule, "eve", "host").empty());
}

} // namespace
} // namespace quorvello
