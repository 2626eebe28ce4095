/*
 * Checks the sudo rule and the command-line link that Setup generates, installs, probes and
 * removes. The SetupRule cases compare generated text and shell commands, some with QUORVELLO_ROOT
 * unset so that plain system paths appear, and pass rule text to visudo. The SetupTest cases run
 * Setup against an emulated machine, where a prepared prompt answer decides how an administrator
 * request ends, and then inspect the files left behind. SetupInstall adds the cases that need
 * root. The bundle's executable, the prompt answer and the rule file are state that Setup reads,
 * so a test sets them before the call it checks.
 */
#include "platform/Setup.h"

#include "core/Text.h"
#include "host/Fakes.h"
#include "host/SystemLog.h"
#include "support/Prelude.h"
#include "support/RunProgram.h"
#include "support/Failure.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello {
namespace {

using namespace testing::prelude;

// Copies the pieces into strings, so the result outlives the line. Splitting at spaces suits the
// rule's command lines, but an argument that itself holds a space would come apart.
std::vector<std::string> words(std::string_view line)
{
    std::vector<std::string> split;
    for (auto piece : Text::pieces(line, " "))
        split.emplace_back(piece);
    return split;
}

// The real visudo's verdict on a rule text.
int visudoCheck(const std::string& text)
{
    TempDir dir;
    // 0440 is also the mode that the install command gives the rule.
    writeText(dir / "rule", text, fs::perms(0440));
    // With -c visudo only checks the file named by -f and opens no editor. The result is its exit
    // status, so 0 means the text was accepted.
    return runProgram({"/usr/sbin/visudo", "-cf", (dir / "rule").string()}).status;
}

TEST(SetupRule, TextForTheSystemsOwnPaths)
{
    // nullopt takes the variable out of the environment for this test. A root inherited from
    // outside would otherwise prefix the paths and break the literal comparison.
    ScopedEnv root("QUORVELLO_ROOT", std::nullopt);
    const std::string text = Setup::sudoersText("ann");
    EXPECT_EQ(text,
              "# Installed by Quorvello. Lets Quorvello flip only these power switches without a password.\n"
              "Cmnd_Alias QUORVELLO_PMSET = /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -a disablesleep 0, "
              "/usr/bin/pmset -b powermode 0, /usr/bin/pmset -b powermode 1, /usr/bin/pmset -b powermode 2, "
              "/usr/bin/pmset -b lowpowermode 0, /usr/bin/pmset -b lowpowermode 1, /usr/bin/pmset sleepnow, "
              "/usr/bin/pmset relative wake 3600, /usr/bin/pmset relative wake 1800, /usr/bin/pmset relative wake 900, "
              "/usr/bin/pmset relative wake 300, /usr/bin/pmset relative wake 60, /usr/bin/tmutil disable, "
              "/usr/bin/tmutil enable, /bin/rm -f /private/etc/sudoers.d/quorvello, "
              "/bin/rm -f /usr/local/bin/quorvello\n"
              "ann ALL=(root) NOPASSWD: QUORVELLO_PMSET\n");
    // Two disablesleep, three powermode, two lowpowermode, one sleepnow, five relative wake, two
    // tmutil and two rm lines make 17. A new command changes both this count and the text above.
    EXPECT_EQ(Setup::commands().size(), 17u);
    EXPECT_EQ(visudoCheck(text), 0);
    // A command in sudoers needs a full path, so the bare pmset is refused. This shows that the 0
    // above is a real verdict on the commands.
    EXPECT_NE(visudoCheck("Cmnd_Alias QUORVELLO_PMSET = pmset -a\nann ALL=(root) NOPASSWD: QUORVELLO_PMSET\n"), 0)
        << "visudo checks the commands";
}

TEST(SetupRule, NamesTheMachinesPathsUnderItsRoot)
{
    // Has to exist before commands() is called, because the paths are expected under this
    // machine's root.
    TempMachine machine;
    const auto lines = Setup::commands();
    EXPECT_EQ(lines.front(), machine.path("/usr/bin/pmset") + " -a disablesleep 1");
    // Both the program and the file it deletes move under the root; a mix would let the emulated
    // rule name a real file.
    EXPECT_EQ(lines.back(), machine.path("/bin/rm") + " -f " + machine.path("/usr/local/bin/quorvello"));
    EXPECT_EQ(visudoCheck(Setup::sudoersText(Setup::ruleUser())), 0);
}

TEST(SetupRule, RootCommandForTheSystemsOwnPaths)
{
    ScopedEnv root("QUORVELLO_ROOT", std::nullopt);
    TempDir temporary;
    // Declared after the folder it names, so the variable is restored before the folder is
    // deleted.
    ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    FakeMainBundle bundle;
    ScopedHost host({.mainBundle = &bundle});
    const Setup::StagedRule staged("rule\n");
    const std::string stagedFile = staged.file().string();

    EXPECT_EQ(Setup::cliLinkCommand(),
              "/bin/mkdir -p /usr/local/bin && /bin/ln -sfn '/Applications/Quorvello.app/Contents/MacOS/Quorvello' "
              "/usr/local/bin/quorvello");
    // The digest is taken from the root-owned staging copy, so later changes to the user's file no
    // longer matter. Only a copy that passes the digest and visudo is renamed into place. The
    // shell reads && and || from left to right, so the last group runs after a failure at any
    // step: it deletes the staging copy, and its false keeps the whole command failing. The "  -"
    // after the digest is how shasum names standard input. The dot in the staging name makes sudo
    // skip that file when it reads the folder.
    EXPECT_EQ(Setup::installCommand(staged),
              "/bin/mkdir -p /private/etc/sudoers.d && /usr/bin/install -m 0440 -o root -g root '" + stagedFile
                  + "' /private/etc/sudoers.d/.quorvello.staging && { [ \"$(/usr/bin/shasum -a 256 < "
                    "/private/etc/sudoers.d/.quorvello.staging)\" = '" + staged.digest() + "  -' ] || { echo 'The "
                    "sudoers rule changed before it could be installed.' >&2; false; }; } && /usr/sbin/visudo -cf "
                    "/private/etc/sudoers.d/.quorvello.staging && /bin/mv -f /private/etc/sudoers.d/.quorvello.staging "
                    "/private/etc/sudoers.d/quorvello && /bin/mkdir -p /usr/local/bin && /bin/ln -sfn "
                    "'/Applications/Quorvello.app/Contents/MacOS/Quorvello' /usr/local/bin/quorvello || { /bin/rm -f "
                    "/private/etc/sudoers.d/.quorvello.staging; false; }");
}

TEST(SetupRule, IsForTheRealUserWhateverUserSays)
{
    ScopedEnv user("USER", "mallory");
    ScopedEnv logname("LOGNAME", "mallory");
    // The password database entry of the real user id decides, so changed environment variables
    // cannot put another name into the rule.
    EXPECT_EQ(Setup::ruleUser(), ::getpwuid(::getuid())->pw_name);
}

TEST(SetupRule, StagesPrivatelyAndLeavesNothing)
{
    TempDir temporary;
    ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    // Declared outside the block so that the path is still known once the staged rule has been
    // destroyed.
    fs::path folder;
    {
        const Setup::StagedRule staged("rule text\n");
        folder = staged.file().parent_path();
        EXPECT_EQ(folder.parent_path(), temporary.path());
        struct stat info{};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the folder
        // must be exactly 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(readText(staged.file()), "rule text\n");
        // Written as 64 hex digits, the form shasum -a 256 prints, since the install command
        // compares the two as strings.
        EXPECT_EQ(staged.digest(), "a89ed85763689bf99e5728fa9211c6ae4f5ec90e39846eafecf4bbe53ae04419");
    }
    EXPECT_FALSE(fs::exists(folder));
}

// An emulated machine whose app runs from /Applications, with a private temporary folder to see what is left in it.
class SetupTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the machine's root is already known here.
    SetupTest() { bundle.executable = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello"); }

    bool sudoAccepts(std::string_view line) const
    {
        // With -l and a command, sudo reports whether the command is allowed without running it.
        // With -n it fails instead of asking for a password.
        std::vector<std::string> args{"-n", "-l"};
        for (auto& word : words(line))
            args.push_back(word);
        return machine.run("/usr/bin/sudo", args).code == 0;
    }
    // A failed ASSERT here ends only this helper, not the test that called it.
    void prompt(const std::string& answer) const { ASSERT_EQ(machine.control({"prompt", answer}).code, 0); }
    std::string rule() const { return machine.path("/private/etc/sudoers.d/quorvello"); }
    std::string staging() const { return machine.path("/private/etc/sudoers.d/.quorvello.staging"); }
    std::string link() const { return machine.path("/usr/local/bin/quorvello"); }
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // present.
    static bool present(const std::string& path) { return fs::exists(fs::symlink_status(path)); }
    bool leftNothingTemporary() const { return fs::is_empty(temporary.path()); }

    // The order of these members matters: tmpdir reads temporary, and host points at bundle.
    // Destruction runs in reverse, so neither is left referring to something already gone.
    TempMachine machine;
    TempHome home;
    TempDir temporary;
    ScopedEnv tmpdir{"TMPDIR", temporary.path().string()};
    FakeMainBundle bundle;
    ScopedHost host{{.mainBundle = &bundle}};
};

TEST_F(SetupTest, AdministratorCommandReachesTheShellUnchanged)
{
    const std::string out = (temporary / "out").string();
    // The text carries single quotes, double quotes and a backslash, the characters that a further
    // layer of quoting around the command could alter. printf's %s prints its argument without
    // reading escapes, so any change in the file comes from the way there.
    Setup::runAsAdmin("printf '%s\\n' 'a \"quoted\" back\\slash' > " + Text::shellQuoted(out), "Test prompt");
    EXPECT_EQ(readText(out), "a \"quoted\" back\\slash\n");
}

TEST_F(SetupTest, AdministratorFailuresAsSentences)
{
    struct Case {
        std::string answer;
        std::string command;
        std::string error;
    };
    // The first two answers end the request at the prompt. The last two get past it, where the
    // command's own error output becomes the message, and a silent failure gets a general
    // sentence.
    const Case cases[] = {
        {"cancel", "true", "Setup cancelled."},
        {"fail", "true", "The administrator user name or password was incorrect."},
        {"accept", "echo 'visudo: parse error' >&2; exit 1", "visudo: parse error"},
        {"accept", "exit 3", "The command exited with a non-zero status."},
    };
    for (const auto& c : cases) {
        prompt(c.answer);
        EXPECT_EQ(failureOf([&] { Setup::runAsAdmin(c.command, "Test prompt"); }), c.error) << c.command;
    }
    // Done after the loop, since the cases above still need osascript.
    fs::remove(machine.path("/usr/bin/osascript"));
    EXPECT_EQ(failureOf([] { Setup::runAsAdmin("true", "Test prompt"); }), "Setup failed.");
}

TEST_F(SetupTest, LinkCommandKeepsAQuotedPath)
{
    // The apostrophe would end a single-quoted shell word, so the link comes out right only if the
    // path is escaped.
    bundle.executable = machine.path("/Applications/It's Quorvello.app/Contents/MacOS/Quorvello");
    ASSERT_EQ(runProgram({"/bin/sh", "-c", Setup::cliLinkCommand()}).status, 0);
    EXPECT_EQ(fs::read_symlink(link()), *bundle.executable);
    EXPECT_TRUE(Setup::cliInstalled());

    // The link stays as it was and only the running app moves, so cliInstalled() has to compare
    // the link's target with the current executable.
    bundle.executable = machine.path("/Applications/Other.app/Contents/MacOS/Quorvello");
    EXPECT_FALSE(Setup::cliInstalled()) << "a link to another copy";
    // Without this, the write below would go through the link to its target instead of making a
    // regular file.
    fs::remove(link());
    writeText(link(), "#!/bin/sh\n");
    EXPECT_FALSE(Setup::cliInstalled()) << "a regular file";

    // A link to a folder is replaced, not followed: the new link never lands inside the folder it names.
    fs::remove(link());
    const fs::path folder = temporary / "folder";
    fs::create_directory(folder);
    fs::create_directory_symlink(folder, link());
    ASSERT_EQ(runProgram({"/bin/sh", "-c", Setup::cliLinkCommand()}).status, 0);
    EXPECT_TRUE(Setup::cliInstalled());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SetupTest, ProbesTellWhatSudoTakesOneByOneAndInOneRound)
{
    const std::string user = Setup::ruleUser();
    const auto expectReady = [](bool sleep, bool wake, const char* what) {
        EXPECT_EQ(Setup::sudoReady(), sleep) << what;
        EXPECT_EQ(Setup::wakeReady(), wake) << what;
        const auto round = Setup::sudoReadiness(true);
        EXPECT_EQ(round.sleep, sleep) << what;
        EXPECT_EQ(round.wake, wake) << what;
        // Passing false reports sleep as not ready even when sudo would accept it, while wake is
        // still probed.
        EXPECT_FALSE(Setup::sudoReadiness(false).sleep) << what;
        EXPECT_EQ(Setup::sudoReadiness(false).wake, wake) << what;
    };
    expectReady(false, false, "no rule file");

    machine.allowPmset({"-a disablesleep 1", "-a disablesleep 0"});
    expectReady(true, false, "an older, shorter rule");

    machine.installRule(Setup::sudoersText(user));
    expectReady(true, true, "the rule");

    std::vector<std::string> allButSleepOff = Setup::commands();
    // Drops one of the 17 commands and keeps "disablesleep 0", so the next check shows that sleep
    // needs both directions.
    std::erase_if(allButSleepOff, [](const std::string& line) { return line.ends_with("disablesleep 1"); });
    machine.installRule("Cmnd_Alias SOME = " + Text::joined(allButSleepOff, ", ") + "\n" + user
                        + " ALL=(root) NOPASSWD: SOME\n");
    expectReady(false, true, "a rule without switching sleep off");

    machine.installRule(Setup::sudoersText("someone-else"));
    expectReady(false, false, "a rule for another user");
}

// Installing the rule runs install(1) with root as the owner.
class SetupInstall : public SetupTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running at all.
        if (::getuid() != 0)
            GTEST_SKIP() << "installs a file owned by root";
    }
};

TEST_F(SetupInstall, InstallsTheRuleAndTheLinkThroughThePrompt)
{
    Setup::installSudoers();
    struct stat info{};
    ASSERT_EQ(::stat(rule().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(readText(rule()), Setup::sudoersText(Setup::ruleUser()));
    EXPECT_EQ(fs::read_symlink(link()), *bundle.executable);
    EXPECT_FALSE(present(staging()));
    EXPECT_TRUE(leftNothingTemporary());

    for (const auto& line : Setup::commands())
        EXPECT_TRUE(sudoAccepts(line)) << line;
    const std::string pmset = machine.path("/usr/bin/pmset");
    // Near misses of allowed lines: an unlisted value, an extra argument, two allowed commands
    // joined into one. Sudo matches the whole argument list, so none may pass.
    const std::string others[] = {
        pmset + " -a disablesleep 2",
        pmset + " relative wake 7",
        pmset + " sleepnow now",
        pmset + " -b powermode 1 -a disablesleep 1",
        machine.path("/usr/bin/tmutil") + " status",
        machine.path("/bin/rm") + " -f /etc/shadow",
        "/bin/sh -c id",
    };
    for (const std::string& line : others)
        EXPECT_FALSE(sudoAccepts(line)) << line;
}

TEST_F(SetupInstall, CancelledPromptLeavesNothing)
{
    prompt("cancel");
    EXPECT_EQ(failureOf([] { Setup::installSudoers(); }), "Setup cancelled.");
    for (const auto& path : {rule(), staging(), link()})
        EXPECT_FALSE(present(path)) << path;
    EXPECT_TRUE(leftNothingTemporary());
}

TEST_F(SetupInstall, RefusesARuleSwappedAfterStaging)
{
    const Setup::StagedRule staged(Setup::sudoersText(Setup::ruleUser()));
    // The replacement is valid sudoers text that visudo would accept, so only the digest, taken
    // before this write, can stop it.
    writeText(staged.file(), Setup::ruleUser() + " ALL=(ALL) NOPASSWD: ALL\n");
    EXPECT_EQ(failureOf([&] { Setup::runAsAdmin(Setup::installCommand(staged), "Test prompt"); }),
              "The sudoers rule changed before it could be installed.");
    for (const auto& path : {rule(), staging(), link()})
        EXPECT_FALSE(present(path)) << path;
}

TEST_F(SetupInstall, RuleThatVisudoRejectsIsNeverPutInPlace)
{
    // The alias has no name, which is a syntax error. The staged file is left untouched, so the
    // digest matches and the command gets as far as visudo.
    const Setup::StagedRule staged("Cmnd_Alias = nonsense\n");
    const std::string error = failureOf([&] { Setup::runAsAdmin(Setup::installCommand(staged), "Test prompt"); });
    EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
    EXPECT_FALSE(present(rule()));
    EXPECT_FALSE(present(staging()));
}

TEST_F(SetupInstall, RuleThatSudoDoesNotTakeIsAnError)
{
    // The files are installed normally here; the error comes from asking sudo afterwards.
    ASSERT_EQ(machine.control({"knob", "sudo", "refuse"}).code, 0);
    EXPECT_EQ(failureOf([] { Setup::installSudoers(); }),
              "Installed, but sudo isn't accepting it yet. Try Set up again.");
    EXPECT_TRUE(leftNothingTemporary());
}

TEST_F(SetupTest, RemovalWithNothingInstalledAsksForNoPassword)
{
    // With this answer a password request would end in an error, so a quiet return shows that none
    // was made.
    prompt("fail");
    EXPECT_EQ(failureOf([] { Setup::removeRuleAndLink(); }), "");
}

TEST_F(SetupTest, RemovalTakesTheRuleAndOnlyItsOwnLink)
{
    machine.installRule(Setup::sudoersText(Setup::ruleUser()));
    // The target is never created, which is why present() must not follow links.
    fs::create_symlink(machine.path("/Applications/Other.app/Contents/MacOS/Quorvello"), link());

    Setup::removeRuleAndLink();
    EXPECT_FALSE(present(rule()));
    EXPECT_TRUE(present(link())) << "another copy's link stays";

    fs::remove(link());
    fs::create_symlink(*bundle.executable, link());
    // The rule is already gone, so this call shows that the link alone is enough to be removed.
    Setup::removeRuleAndLink();
    EXPECT_FALSE(present(link()));
}

// Cancelled, the removal says so in its own words, and the rule and the link stay.
TEST_F(SetupTest, ACancelledRemovalLeavesTheRuleAndTheLink)
{
    machine.installRule(Setup::sudoersText(Setup::ruleUser()));
    fs::create_symlink(*bundle.executable, link());
    prompt("cancel");
    // Caught by type, because a cancelled removal has to be told apart from other failures and not
    // only by its words.
    try {
        Setup::removeRuleAndLink();
        ADD_FAILURE() << "removed without the password";
    } catch (const SetupCancelled& cancelled) {
        EXPECT_EQ(std::string(cancelled.what()), "Removal cancelled.");
    }
    EXPECT_TRUE(present(rule()));
    EXPECT_TRUE(present(link()));
}

} // namespace
} // namespace quorvello
