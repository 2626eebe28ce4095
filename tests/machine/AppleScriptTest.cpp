/*
 * Checks that a `do shell script` source, with its optional administrator and prompt clauses, is
 * parsed back to the exact command, flag and prompt, and that other sources give an empty result.
 * The first case escapes its command as the program does and so tests a round trip; the others use
 * literal sources.
 */
#include "machine/tools/AppleScript.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

// The program's escaping of a command for an AppleScript string: backslashes doubled, then quotes escaped.
std::string escaped(const std::string& command)
{
    std::string out;
    // One pass handles both characters, so an added backslash is not escaped again: \" becomes
    // \\\".
    for (char c : command) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

TEST(AppleScript, ReadsTheAdministratorShellScriptBackToTheCommand)
{
    const std::string command = R"(/bin/mkdir -p '/a b' && /bin/echo "quoted \"x\" \\n" > '/tmp/o')";
    auto script = AppleScript::parseShellScript("do shell script \"" + escaped(command)
                                                + "\" with administrator privileges with prompt "
                                                  "\"Quorvello needs your password once to control sleep.\"");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->command, command);
    EXPECT_TRUE(script->administrator);
    EXPECT_EQ(script->prompt, "Quorvello needs your password once to control sleep.");
}

TEST(AppleScript, ClausesInEitherOrderOrNone)
{
    auto reversed =
        AppleScript::parseShellScript("do shell script \"id\" with prompt \"p\" with administrator privileges");
    ASSERT_TRUE(reversed);
    EXPECT_TRUE(reversed->administrator);
    // The source holds a backslash and a t, which the parser turns into a real tab. Extra spaces
    // around the words are allowed.
    auto plain = AppleScript::parseShellScript("  do   shell script \"a\\tb\"  ");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->command, "a\tb");
    EXPECT_FALSE(plain->administrator);
    EXPECT_FALSE(plain->prompt);
}

TEST(AppleScript, RefusesAnyOtherScript)
{
    // An unknown escape such as \q and a repeated clause are refused too.
    for (const char* source :
         {"display dialog \"hi\"", "do shell script", "do shell script \"unterminated", "do shell script \"a\" b",
          "do shell script \"a\" with administrator privilegesx", "do shell script \"a\\q\"",
          "do shell script \"a\" with prompt", "do shell script \"a\" with administrator privileges "
                                               "with administrator privileges"})
        EXPECT_FALSE(AppleScript::parseShellScript(source)) << source;
}

} // namespace
} // namespace quorvello
