// The lid-closed power test of the real app, installed and set up on an emulated machine of the test's own, which the
// test plays the battery controller for: the whole machine draws 6 W, and 3 W more while the burning app is not
// stopped. Started from the command line with the lid closed, the test measures the 3 W its pause saves, keeps the
// figures, and leaves the session's savings as they were; with the lid open it is refused.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/UserDefaults.h"
#include "support/Eventually.h"
#include "support/PythonReaders.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Launched;

class PowerTestAgainstApp : public testing::SetUpApp {
protected:
    // The controller's update every 1.5 s, with the load of the moment, until the test asks it to stop.
    std::jthread batteryController(pid_t burner) const
    {
        return std::jthread([this, burner](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                const int milliwatts = 6000 + (stopped(burner) ? 0 : 3000);
                machine.control({"battery", "load", std::to_string(milliwatts)});
                machine.control({"battery", "update"});
                std::this_thread::sleep_for(1500ms);
            }
        });
    }
    // The power report as `quorvello power --json` gives it; null when it gives none.
    Json powerReport() const
    {
        return JsonText::parse(quorvello({"power", "--json"}).out).value_or(Json());
    }

    Launched launched;
};

TEST_F(PowerTestAgainstApp, TheClosedMacsSavingIsMeasuredKeptAndLeftInForce)
{
    const pid_t burner = openApp("/usr/bin/yes", "Burner", launched);
    auto app = startActive();
    ASSERT_EQ(quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_EQ(quorvello({"hold", "--reason", "Overnight run"}).status, 0);
    ASSERT_TRUE(eventually([&] { return machine.state().sleepDisabled(); }));

    const auto refused = quorvello({"power", "test"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out + refused.err,
              "quorvello: Close the lid first (with Quorvello keeping the Mac awake): the test measures lid-closed "
              "savings\n");

    control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return stopped(burner) && machine.state().lowPowerMode(); }));
    const auto playing = batteryController(burner);
    const auto started = quorvello({"power", "test"});
    ASSERT_EQ(started.status, 0) << started.out << started.err;

    Json report;
    EXPECT_TRUE(eventually(
        [&] {
            report = powerReport();
            return report.is_object() && report.value("power_test", "") == "done";
        },
        60s))
        << report.dump();
    ASSERT_TRUE(report["measured_total_saving_watts"].is_number()) << report.dump();
    EXPECT_NEAR(report["measured_total_saving_watts"].get<double>(), 3.0, 0.1) << report.dump();
    const Json& closed = report["measured_closed_watts"];
    ASSERT_TRUE(closed["with_savings"].is_number() && closed["without_savings"].is_number()) << report.dump();
    EXPECT_NEAR(closed["with_savings"].get<double>(), 6.0, 0.1);
    EXPECT_NEAR(closed["without_savings"].get<double>(), 9.0, 0.1);

    const Json defaults = testing::parsedByStrictPythonJson({UserDefaults::file()}).at(0);
    const Json& effects = defaults["powerEffects2"];
    ASSERT_TRUE(effects.is_object()) << defaults.dump();
    EXPECT_NEAR(effects.value("total", 0.0), 3.0, 0.1) << defaults.dump();
    EXPECT_NEAR(effects.value("closed_with", 0.0), 6.0, 0.1) << defaults.dump();
    EXPECT_NEAR(effects.value("closed_without", 0.0), 9.0, 0.1) << defaults.dump();
    EXPECT_EQ(defaults["powerUnclear"], Json::array()) << defaults.dump();

    EXPECT_TRUE(eventually([&] { return stopped(burner) && machine.state().lowPowerMode(); }))
        << "the session's savings in force again";
}

} // namespace
} // namespace quorvello
