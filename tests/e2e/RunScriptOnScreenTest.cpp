// scripts/run as a person starts it in a terminal of a bare X server, with no session bus around it: a command in
// another terminal, given neither a bus nor a machine, reaches the app through the bus that the script started at the
// user's standard place, and that bus goes with the script. A newcomer's first run, from a fresh clone on a virtual
// screen of xvfb-run's, says once the app is up where the machine is, what the command-line tool is and that Ctrl+C
// quits, and each holds, as does the README's hook event sent by hand.
#include "InstalledApp.h"
#include "core/Text.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/VirtualScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::InstalledApp;

TEST(RunScriptOnScreen, AnotherTerminalReachesTheAppWithoutABusOrAMachineNamed)
{
    if (std::filesystem::path(QUORVELLO_BUILD_DIR) != std::filesystem::path(QUORVELLO_SOURCE_DIR) / "build")
        GTEST_SKIP() << "scripts/run builds in the sources' build folder, which is not this build";
    const testing::UsersBusTurn turn;
    if (!turn.free())
        GTEST_SKIP() << "a bus of the user's own answers at " << turn.socket();
    if (::access("/run/user", W_OK) != 0 && ::access(turn.socket().parent_path().c_str(), W_OK) != 0)
        GTEST_SKIP() << "the user's standard bus folder cannot be made";
    testing::TempDir root("quorvello-root");
    testing::TempHome home;
    const testing::VirtualScreen screen;
    const std::string path = std::getenv("PATH");
    testing::TempDir bin("quorvello-bin");
    const std::vector<std::string> terminal = {"HOME=" + home.path().string(),
                                               "PATH=" + bin.path().string() + ":" + path};

    std::vector<std::string> run = {"/usr/bin/env", "-i", "QUORVELLO_ROOT=" + root.path().string(),
                                    "DISPLAY=" + screen.display()};
    run.insert(run.end(), terminal.begin(), terminal.end());
    run.push_back(std::string(QUORVELLO_SOURCE_DIR) + "/scripts/run");
    testing::ChildProcess script(run);
    // The script builds first, which a busy computer may take minutes over: the limit only bounds a hang.
    ASSERT_TRUE(testing::eventually([&] { return InstalledApp::activePid() != 0 || script.state() == "Z"; }, 5min));
    ASSERT_NE(InstalledApp::activePid(), 0) << "the app did not start";

    // The link that the app's one-time setup makes, on the other terminal's PATH.
    std::filesystem::create_symlink(root / "Applications/Quorvello.app/Contents/MacOS/Quorvello",
                                    bin / "quorvello");
    const auto status = testing::runProgram({"/bin/sh", "-c", "quorvello status --json"}, "", terminal);
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_EQ(JsonText::parse(status.out).value_or(Json()).value("ok", false), true) << status.out;

    ASSERT_EQ(::kill(InstalledApp::activePid(), SIGTERM), 0);
    EXPECT_EQ(script.exitStatus(120), 0) << "the app quit, and the script with it";
    EXPECT_FALSE(std::filesystem::exists(turn.socket())) << "the bus went with the script";
}

// The line of the text that begins with `start`, without it; nothing when there is none.
std::optional<std::string> lineAfter(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(start))
            return line.substr(start.size());
    return std::nullopt;
}

// A clone of the committed sources, as a newcomer makes it, run by its scripts/run under `xvfb-run -a` in a terminal
// of its own (a session bus given, so that the user's standard place is left alone). The build a fresh clone would
// make is this test's own, of the same sources: the clone's build folder is this one, which scripts/run builds as it
// was made, so that nothing is compiled again. Once the app is up, and not before, it says where the machine is, the
// command-line tool, which answers (and takes the README's hook event), and that Ctrl+C quits, which ends the app and
// the script.
TEST(RunScriptOnScreen, AFreshClonesRunSaysOnceTheAppIsUpWhereItIsAndHowToQuit)
{
    if (!std::filesystem::exists(std::filesystem::path(QUORVELLO_SOURCE_DIR) / ".git"))
        GTEST_SKIP() << "the sources are not a git checkout";
    const testing::TempDir folder("quorvello-clone");
    const std::filesystem::path clone = folder / "quorvello";
    const auto cloned = testing::runProgram({"/usr/bin/git", "clone", "--quiet", QUORVELLO_SOURCE_DIR, clone.string()});
    ASSERT_EQ(cloned.status, 0) << cloned.err;
    std::filesystem::create_directory_symlink(QUORVELLO_BUILD_DIR, clone / "build");

    const testing::PrivateBus bus;
    testing::TempDir root("quorvello-root");
    testing::TempHome home;
    const std::filesystem::path said = folder / "terminal.txt";
    const std::vector<std::string> terminal = {
        "HOME=" + home.path().string(), "PATH=" + std::string(std::getenv("PATH")),
        "DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))};
    std::vector<std::string> run = {"/usr/bin/env", "-i", "QUORVELLO_ROOT=" + root.path().string()};
    run.insert(run.end(), terminal.begin(), terminal.end());
    run.insert(run.end(), {"/bin/sh", "-c",
                           "exec xvfb-run -a -s '-screen 0 1280x800x24' " + Text::shellQuoted((clone / "scripts/run").string())
                               + " > " + Text::shellQuoted(said.string()) + " 2>&1"});
    testing::ChildProcess script(run);

    const std::string up = "Quorvello is up on the emulated machine at ";
    const auto text = [&] { return testing::readText(said); };
    // The set-up and the build have nothing to do; the limit only bounds a hang.
    ASSERT_TRUE(testing::eventually([&] { return lineAfter(text(), up) || script.state().empty(); }, 3min))
        << text();
    EXPECT_NE(InstalledApp::activePid(), 0) << "said before the app was up";
    EXPECT_EQ(lineAfter(text(), up), root.path().string()) << text();
    const auto tool = lineAfter(text(), "Command-line tool: ");
    ASSERT_TRUE(tool) << text();
    const std::string executable = root.path() / "Applications/Quorvello.app/Contents/MacOS/Quorvello";
    EXPECT_EQ(*tool, executable + " cli <verb> (cli help lists the verbs)");
    const auto status = testing::runProgram({executable, "cli", "status", "--json"}, "", terminal);
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_EQ(JsonText::parse(status.out).value_or(Json()).value("ok", false), true) << status.out;
    EXPECT_TRUE(lineAfter(text(), "Press Ctrl+C to quit.")) << text();

    // The README's hook event, sent by hand from another terminal, counts for a Claude Code that runs: any program
    // named claude, idle (its mark open) until the event says it works (its mark full).
    const testing::TempDir bin("quorvello-claude");
    std::filesystem::copy_file("/bin/sleep", bin / "claude");
    const testing::ChildProcess claude({(bin / "claude").string(), "600"});
    const auto claudeShows = [&](const std::string& mark) {
        const auto shown = testing::runProgram({executable, "cli", "status"}, "", terminal);
        return shown.out.find("  " + mark + " Claude Code") != std::string::npos;
    };
    ASSERT_TRUE(testing::eventually([&] { return claudeShows("○"); }, 2min)) << "listed, idle";
    const auto event = testing::runProgram({executable, "cli", "event", "claude-code"},
                                           R"({"session_id": "demo", "hook_event_name": "UserPromptSubmit"})",
                                           terminal);
    EXPECT_EQ(event.status, 0) << event.err;
    EXPECT_TRUE(testing::eventually([&] { return claudeShows("●"); }, 30s)) << "at work";

    const pid_t app = InstalledApp::activePid();
    script.signalAll(SIGINT);
    EXPECT_NE(script.exitStatus(60), -1) << "Ctrl+C ends the script";
    EXPECT_TRUE(testing::eventually([&] { return ::kill(app, 0) != 0; })) << "and the app";
}

} // namespace
} // namespace quorvello
