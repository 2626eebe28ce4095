// The battery and whole-machine readings of the real app, installed and set up on an emulated machine of the
// test's own, as the command-line tool reports them.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/Registry.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvello {
namespace {

using testing::eventually;
using testing::InstalledApp;

class ReadingsAgainstApp : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        setUp();
        app = startActive();
    }
    void control(const std::vector<std::string>& args) const
    {
        const auto result = machine.control(args);
        ASSERT_EQ(result.code, 0) << result.out;
    }
    Json status() const
    {
        const auto result = quorvello({"status", "--json"});
        EXPECT_EQ(result.status, 0) << result.err;
        return JsonText::parse(result.out).value_or(Json());
    }

    std::unique_ptr<testing::ChildProcess> app;
};

TEST_F(ReadingsAgainstApp, TheMachinesDrawAndAPowerChangeWhileHeldReachTheStatus)
{
    control({"battery", "load", "8500"});
    EXPECT_EQ(status().value("system_watts", Json()), Json(8.5)) << "the controller's load now";
    control({"battery", "load", "12000"});
    control({"battery", "update"});
    EXPECT_EQ(status().value("system_watts", Json()), Json(12.0)) << "the average over the controller's totals";

    const auto on = quorvello({"on"});
    ASSERT_EQ(on.status, 0) << on.err;
    ASSERT_TRUE(eventually([] { return Registry::sleepDisabled(); }));
    EXPECT_FALSE(status().contains("warning"));
    control({"knob", "pmset.disablesleep", "fail"});
    control({"battery", "charger", "on"});
    const Json changed = status();
    EXPECT_EQ(changed.value("warning", ""), "macOS didn't keep sleep switched off after the power change");
    EXPECT_EQ(changed.value("keeping_awake", false), true) << "the hold stays";
}

} // namespace
} // namespace quorvello
