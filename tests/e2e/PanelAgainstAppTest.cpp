// The phone's snapshot from the real app, installed and set up on an emulated machine of the test's own, asked for
// on the session bus as the phone remote's requests arrive, and read by Python's json.
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/IsoTime.h"
#include "platform/Stats.h"
#include "support/Eventually.h"
#include "support/Prelude.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace quorvello {
namespace {

using namespace testing::prelude;

class PanelAgainstApp : public ::testing::Test, protected InstalledApp {
protected:
    // The reply file of a "panel" request with this id.
    fs::path askForThePanel(const std::string& id) const
    {
        post("busctl", request(id, "panel"));
        const fs::path reply = Wire::replyDir() / (id + ".json");
        EXPECT_TRUE(eventually([&] { return fs::exists(reply); })) << id;
        return reply;
    }
};

TEST_F(PanelAgainstApp, EachMachineStateReachesThePhoneAsItReadsIt)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    // A week of savings from earlier runs, and one older than a week.
    const Time now = std::chrono::system_clock::now();
    SavingsStats stats;
    for (const auto& [ago, wh] : {std::pair{1h, 3.0}, {30h, 4.0}, {100h, 5.0}, {200h, 50.0}}) {
        SavingsStats::Session session;
        session.date = now - ago;
        session.closedMinutes = 40;
        session.whSaved = wh;
        stats.sessions.push_back(session);
    }
    stats.save();
    setUp();
    // A Mac's battery never goes away while the app runs: this one has none from the start, and gets it later.
    const std::string battery = machine.control({"show", "/battery"}).out;
    control({"battery", "none"});
    const auto app = startActive();

    struct State {
        std::string name;
        std::vector<std::vector<std::string>> controls;
    };
    const State states[] = {
        {"no-battery", {}},
        {"draining", {{"set", "/battery", battery}}},
        {"charging", {{"battery", "charger", "on"}}},
        // 42 mA at 12 V out of the battery with the charger in: 0.5 W.
        {"plugged-draining",
         {{"set", "/battery/IsCharging", "false"},
          {"set", "/battery/InstantAmperage", "-42"},
          {"set", "/battery/Amperage", "-42"}}},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        for (const auto& args : state.controls)
            control(args);
        // The status reads the battery afresh.
        ASSERT_EQ(cli({"status"}).status, 0);
        const fs::path reply = askForThePanel("panel-" + state.name);
        const auto checked = runProgram(
            {"/usr/bin/python3", std::string(QUORVELLO_E2E_DIR) + "/check_panel.py", reply.string(), state.name});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err << testing::readText(reply);
    }
}

} // namespace
} // namespace quorvello
