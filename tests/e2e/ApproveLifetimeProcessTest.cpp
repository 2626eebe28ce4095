// "Approve everything" on the installed and set-up app: a timed window ends by itself in the running app, a window
// that ends with the work outlives a crash and is ended by the watchdog agent, retried while it cannot be put back,
// and a manual window stays on when the app quits.
#include "InstalledApp.h"

#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "platform/Heartbeat.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using AutoApprove::Ends;
using testing::eventually;
using testing::InstalledApp;
using testing::readText;
using testing::writeText;

// Values that turning on replaces, in spellings of their own.
const std::string claude =
    "{\n  \"model\": \"opus\",\n  \"permissions\": {\"defaultMode\": \"\\u0070lan\"},\n"
    "  \"skipDangerousModePermissionPrompt\": 0E0\n}\n";
const std::string codex = "model = \"o3\"\napproval_policy = \"on-request\"\n";

class ApproveLifetimeProcess : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        setUp();
        writeText(AutoApprove::claudeSettingsFile(), claude);
        writeText(AutoApprove::codexURL(), codex);
    }

    // Both tools' settings are byte for byte as they were before it was turned on, and its record is gone.
    static bool putBack()
    {
        return !AutoApprove::isOn() && readText(AutoApprove::claudeSettingsFile()) == claude
            && readText(AutoApprove::codexURL()) == codex;
    }
    static bool alive() { return fs::exists(Heartbeat::file()); }
    // The heartbeat as a dead app leaves it once the watchdog agent takes it for stale.
    static void staleHeartbeat() { fs::last_write_time(Heartbeat::file(), fs::file_time_type::clock::now() - 45s); }
    // Runs the machine's loaded launch agents once; gives how many ran.
    std::string launchdOnce() const { return machine.control({"launchd", "--once"}).out; }

    testing::ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
};

TEST_F(ApproveLifetimeProcess, EndsByItselfInTheAppAndAfterACrashButNotAtQuitWhenManual)
{
    auto app = startActive();
    AutoApprove::turnOn(Ends::time, 4.0 / 3600);
    const Time endsAt = AutoApprove::readJournal().value().endsAt.value();
    EXPECT_FALSE(putBack());
    // The app's check comes every 10 s (its cadence is the engine's tests'); the limit only bounds a hang, as a check
    // may come late on a busy computer.
    const auto untilEnd = std::chrono::duration_cast<std::chrono::milliseconds>(endsAt - std::chrono::system_clock::now());
    EXPECT_TRUE(eventually(putBack, untilEnd + 60s)) << "the app's own check ends it";

    // The app is killed; its window goes on until the watchdog agent finds the heartbeat stale.
    AutoApprove::turnOn(Ends::work);
    app->kill();
    EXPECT_TRUE(AutoApprove::isOn());
    staleHeartbeat();
    EXPECT_EQ(launchdOnce(), "1\n");
    EXPECT_TRUE(putBack());
    EXPECT_FALSE(alive()) << "everything restored";

    // A put-back that fails keeps the heartbeat, so the agent tries again each minute, until it works.
    AutoApprove::turnOn(Ends::work);
    writeText(Heartbeat::file(), "1600000000 4711 1");
    fs::remove(AutoApprove::codexURL());
    fs::create_directory(AutoApprove::codexURL());
    auto watchdog = cli({"watchdog"});
    EXPECT_EQ(watchdog.out, "partly restored\n") << watchdog.err;
    EXPECT_TRUE(alive());
    EXPECT_TRUE(AutoApprove::isOn());
    fs::remove(AutoApprove::codexURL());
    writeText(AutoApprove::codexURL(), codex);
    watchdog = cli({"watchdog"});
    EXPECT_EQ(watchdog.out, "restored\n") << watchdog.err;
    EXPECT_TRUE(putBack());
    EXPECT_FALSE(alive());

    // The app's quit request leaves a manual window on, and with nothing else changed the app ends cleanly.
    app = startActive();
    AutoApprove::turnOn(Ends::manual);
    post("busctl", request("bye", "quit"));
    ASSERT_TRUE(eventually([&] { return app->state() == "Z" || app->state().empty(); }));
    EXPECT_TRUE(AutoApprove::isOn());
    EXPECT_FALSE(putBack());
    EXPECT_FALSE(alive());
}

} // namespace
} // namespace quorvello
