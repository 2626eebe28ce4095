// The command-line tool against the real app, both set up on an emulated machine of the test's own: the app
// installed in its /Applications, the one-time setup done through its password prompt, the tool reached through
// the link the setup made.
#include "commands/Wire.h"
#include "core/Json.h"
#include "host/Fakes.h"
#include "platform/Heartbeat.h"
#include "platform/Registry.h"
#include "platform/Setup.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;
using testing::PrivateBus;
using testing::ProgramResult;
using testing::runProgram;
using testing::TempHome;
using testing::TempMachine;

class CliAgainstApp : public ::testing::Test {
protected:
    // The app on the machine, set up and running; `bus` serves it.
    void startApp(PrivateBus& bus)
    {
        ASSERT_EQ(machine.control({"app", QUORVELLO_EXE, std::string(Wire::bundleIdentifier), "Quorvello"}).code, 0);
        bundle.executable = machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
        ASSERT_EQ(machine.control({"prompt", "accept"}).code, 0);
        Setup::installWatchdog();
        Setup::installSudoers();
        ASSERT_TRUE(bus.connect()) << "the bus did not come up";
        app = std::make_unique<ChildProcess>(std::vector<std::string>{*bundle.executable});
        // The active app beats on its first tick.
        ASSERT_TRUE(eventually([] { return fs::exists(Heartbeat::file()); }));
    }

    // `quorvello <words>` through the link, in the test's environment or in the one given.
    ProgramResult quorvello(std::vector<std::string> words,
                            const std::optional<std::vector<std::string>>& environment = std::nullopt) const
    {
        words.insert(words.begin(), machine.path("/usr/local/bin/quorvello"));
        return runProgram(words, "", environment);
    }

    static Json replyOf(const ProgramResult& result) { return JsonText::parse(result.out).value_or(Json()); }

    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
    }

    TempMachine machine;
    TempHome home;
    FakeMainBundle bundle;
    ScopedHost host{{.mainBundle = &bundle}};
    std::unique_ptr<ChildProcess> app;
};

TEST_F(CliAgainstApp, ModesHoldsAndStatusReachTheMachine)
{
    PrivateBus bus;
    startApp(bus);

    const auto on = quorvello({"on"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); })) << "sleep is switched off";

    const auto status = quorvello({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    const Json statusReply = replyOf(quorvello({"status", "--json"}));
    ASSERT_TRUE(statusReply.is_object()) << "--json prints the reply";
    EXPECT_EQ(statusReply.value("ok", false), true);
    ASSERT_TRUE(statusReply.contains("status"));
    EXPECT_EQ(status.out.substr(0, status.out.find('\n')), statusReply["status"].get<std::string>())
        << "the text form starts with the status line";

    const auto off = quorvello({"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_TRUE(eventually([] { return !Registry::sleepDisabled(); })) << "sleep is given back";

    const auto hold = quorvello({"hold", "30", "--reason", "build"});
    EXPECT_EQ(hold.status, 0) << hold.err;
    EXPECT_EQ(hold.out.rfind("build · ", 0), 0u) << "the status names the hold's reason: " << hold.out;
    EXPECT_NE(hold.out.find("\nhold "), std::string::npos) << "and the hold's id: " << hold.out;
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); })) << "a hold keeps the machine awake in Off";
    const Json held = replyOf(quorvello({"status", "--json"}));
    ASSERT_TRUE(held.contains("holds") && held["holds"].is_array() && held["holds"].size() == 1) << held.dump();
    EXPECT_EQ(held["holds"][0].value("reason", ""), "build");

    const auto release = quorvello({"release"});
    EXPECT_EQ(release.status, 0) << release.err;
    EXPECT_NE(release.out.find("released 1"), std::string::npos) << release.out;
    EXPECT_TRUE(eventually([] { return !Registry::sleepDisabled(); }));
}

TEST_F(CliAgainstApp, AToolStartedWithOnlyHomePathAndUserFindsTheUsersBus)
{
    // Agents start the tool with a reduced environment: without a bus address it tries the user's standard bus.
    const fs::path userBus = "/run/user/" + std::to_string(::getuid()) + "/bus";
    if (fs::exists(fs::symlink_status(userBus)))
        GTEST_SKIP() << "the user's own bus runs at " << userBus;
    fs::create_directories(userBus.parent_path());
    PrivateBus bus(PrivateBus::Users::own, userBus);
    startApp(bus);

    const char* path = std::getenv("PATH");
    const std::vector<std::string> reduced{"HOME=" + home.path().string(), "PATH=" + std::string(path ? path : ""),
                                           "USER=root"};
    const auto on = quorvello({"on"}, reduced);
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); }));
    const auto status = quorvello({"status", "--json"}, reduced);
    const Json reply = replyOf(status);
    ASSERT_TRUE(reply.is_object()) << status.out << status.err;
    EXPECT_EQ(reply.value("ok", false), true) << status.out;
}

} // namespace
} // namespace quorvello
