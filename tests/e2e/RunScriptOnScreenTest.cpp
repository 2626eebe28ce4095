// scripts/run as a person starts it in a terminal of a bare X server, with no session bus around it: a command in
// another terminal, given neither a bus nor a machine, reaches the app through the bus that the script started at the
// user's standard place, and that bus goes with the script.
#include "InstalledApp.h"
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

} // namespace
} // namespace quorvello
