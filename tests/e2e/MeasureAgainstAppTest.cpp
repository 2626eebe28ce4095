// The savings measurement of the real app, installed on an emulated machine of the test's own, over an app that
// burns a core: a copy of `yes` made an app by the control tool and started by the machine's open.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/StateFiles.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::InstalledApp;
using testing::Launched;

constexpr double wattsPerCore = 4;

class MeasureAgainstApp : public ::testing::Test, protected InstalledApp {
protected:
    Json replyTo(const std::vector<std::string>& words) const
    {
        const auto result = cli(words);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const auto reply = JsonText::parse(result.out);
        EXPECT_TRUE(reply && reply->is_object()) << result.out;
        return reply && reply->is_object() ? *reply : Json::object();
    }
    // The entry of the reply's "apps" with this name.
    static const Json* named(const Json& reply, const std::string& name)
    {
        const auto apps = reply.find("apps");
        if (apps == reply.end() || !apps->is_array())
            return nullptr;
        const auto found = std::ranges::find_if(*apps, [&](const Json& app) { return app.value("name", "") == name; });
        return found == apps->end() ? nullptr : &*found;
    }
};

TEST_F(MeasureAgainstApp, ABurningAppIsPausedWhileMeasuredAndRunsAgainAlsoAfterTheAppWasKilled)
{
    control({"energy", "watts-per-core", std::to_string(wattsPerCore)});
    // A name of its own: the list holds every app of the computer, other tests' burners among them.
    Launched launched;
    const pid_t burner = openApp("/usr/bin/yes", "Furnace", launched);
    ASSERT_GT(burner, 0);
    auto app = startActive();

    const Json energy = replyTo({"energy", "--json"});
    const Json* listed = named(energy, "Furnace");
    ASSERT_TRUE(listed) << energy.dump();
    EXPECT_EQ(listed->value("bundle_id", ""), "com.example.Furnace");

    ASSERT_EQ(cli({"preset", "max_battery"}).status, 0);
    const Json measured = replyTo({"measure"});
    ASSERT_TRUE(measured.contains("before_watts") && measured.contains("after_watts")) << measured.dump();
    const Json* row = named(measured, "Furnace");
    ASSERT_TRUE(row) << measured.dump();
    const double before = row->value("before_watts", -1.0);
    EXPECT_GT(before, 0.5 * wattsPerCore) << "a core, or most of one on a busy computer";
    EXPECT_LE(before, 1.05 * wattsPerCore);
    EXPECT_LT(row->value("after_watts", -1.0), 0.05 * wattsPerCore) << "paused";
    EXPECT_GE(measured.value("before_watts", 0.0), before);
    EXPECT_FALSE(stopped(burner)) << "put back once measured";

    // The app killed while the burner is paused for a measurement: its next start puts the burner back.
    InstalledApp::post("dbus-send", request("M2", "measure"));
    ASSERT_TRUE(eventually([&] { return stopped(burner); }));
    app->kill();
    EXPECT_TRUE(stopped(burner));
    EXPECT_TRUE(std::filesystem::exists(StateFiles::file("resume-pids")));
    app = startActive();
    EXPECT_TRUE(eventually([&] { return !stopped(burner); }));
    EXPECT_FALSE(std::filesystem::exists(StateFiles::file("touched.json")));
}

} // namespace
} // namespace quorvello
