/*
 * Drives a running copy of the app from outside, through messages posted on the bus and through
 * its command-line tool, and checks the results in reply files, the stored configuration, the
 * tool's output and the machine's state. Each test has to call startApp() before it posts or runs
 * a command. Effects that arrive in their own time are polled with eventually(); the rest are read
 * directly, so they must be complete when the command returns.
 */
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "platform/Config.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;
using testing::InstalledApp;
using testing::readText;
using testing::runProgram;

// The running app, on a machine, a HOME and a bus of the test's own, driven from outside.
class CommandCenterProcess : public ::testing::Test, protected InstalledApp {
protected:
    void startApp() { app = startActive(); }

    static Json replyOf(const testing::ProgramResult& result)
    {
        // Output that doesn't parse gives a default Json instead of an empty optional, so callers
        // can index the result without checking first.
        return JsonText::parse(result.out).value_or(Json());
    }

    std::unique_ptr<ChildProcess> app;
};

TEST_F(CommandCenterProcess, OutsidePostersGetTheirReplyFileAndBadRequestsNone)
{
    startApp();
    // None of these three ids may get a file: one is 65 characters long, the others contain an
    // underscore and a dot.
    for (const std::string& refused : {std::string(65, 'a'), std::string("a_b"), std::string("a.b")})
        post("dbus-send", request(refused, "status"));
    post("dbus-send", {{"json", "[1]"}});
    post("dbus-send", Json::array({request("in-a-list", "status")}));
    post("busctl", request("Ид-7", "status"));

    // The valid request is posted last, so the folder is examined only after the refused ones have
    // gone out.
    const fs::path answered = Wire::replyDir() / "Ид-7.json";
    ASSERT_TRUE(eventually([&] { return fs::exists(answered); }));
    const auto reply = JsonText::parse(readText(answered));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ok"], true);
    EXPECT_EQ((*reply)["mode"], "auto");
    EXPECT_EQ((*reply)["setup_done"], false);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(Wire::replyDir()))
        files.insert(entry.path().filename().string());
    // Comparing the whole set makes a file for any refused request fail the test, whatever its
    // name.
    EXPECT_EQ(files, (std::set<std::string>{"Ид-7.json", "Ид-7.taken"}));
}

TEST_F(CommandCenterProcess, TheCommandLineToolChangesTheRunningAppsSettings)
{
    startApp();
    const auto preset = cli({"preset", "max_battery"});
    EXPECT_EQ(preset.status, 0) << preset.err;
    const auto set = cli({"set", "battery-floor", "30"});
    EXPECT_EQ(set.status, 0) << set.err;

    // Nothing is polled here: the tool may return only once the setting is on disk. The preset
    // asked for as max_battery is stored and reported as longest.
    const auto stored = Config::decode(readText(Config::file()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->preset, Preset::longest);
    EXPECT_EQ(stored->batteryFloor, 30);

    const auto status = cli({"status", "--json"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(replyOf(status)["preset"], "longest");

    const auto refused = cli({"set", "battery_floor", "lots"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quorvello: battery_floor needs a number 0-80\n");
    // This test never calls setUp(), so the command must fail with status 1 and this message.
    const auto notSetUp = cli({"wake-at", "07:30"});
    EXPECT_EQ(notSetUp.status, 1);
    EXPECT_EQ(notSetUp.err, "quorvello: Scheduled wakes need Set Up to run again (Settings › General › Set Up), "
                            "once, after this update.\n");
}

TEST_F(CommandCenterProcess, AHoldForAProcessLastsWhileItRuns)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    setUp();
    startApp();
    ChildProcess worker;
    const auto held = cli({"hold", "--pid", std::to_string(worker.pid()), "--reason", "Build"});
    EXPECT_EQ(held.status, 0) << held.err;
    const Json holds = replyOf(cli({"status", "--json"}))["holds"];
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0]["pid"], worker.pid());
    EXPECT_EQ(holds[0]["reason"], "Build");
    // Checked before the worker is killed, so the later wait for false proves a change.
    EXPECT_TRUE(machine.state().sleepDisabled());

    // The app's next tick decides again, without the hold.
    worker.kill();
    EXPECT_TRUE(eventually([&] { return replyOf(cli({"status", "--json"}))["holds"] == Json::array(); }));
    // The reply leaves the ended hold out at once; the switch follows at the next tick.
    EXPECT_TRUE(eventually([&] { return !machine.state().sleepDisabled(); }, std::chrono::seconds(20)));
}

TEST_F(CommandCenterProcess, QuitRepliesAndThenEndsTheApp)
{
    startApp();
    post("busctl", request("bye", "quit"));
    // An exited child stays a zombie, state Z, until its parent reaps it, so either that or no
    // state counts as ended.
    EXPECT_TRUE(eventually([&] { return app->state() == "Z" || app->state().empty(); }));
    // Read after the app has ended, so the reply must be written before it exits. The match is
    // byte for byte, with two-space indentation and no final newline.
    EXPECT_EQ(readText(Wire::replyDir() / "bye.json"), "{\n  \"ok\": true\n}");
}

} // namespace
} // namespace quorvello
