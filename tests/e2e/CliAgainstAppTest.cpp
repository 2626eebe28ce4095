// The command-line tool against the real app, both on an emulated machine of the test's own: the app installed in
// its /Applications, the one-time setup done through its password prompt, the tool reached through the link the
// setup made.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/Registry.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace quorvello {
namespace {

using testing::eventually;
using testing::InstalledApp;

// Output that does not parse becomes a null Json rather than an exception, so the tests check
// is_object or contains before they read fields from it.
Json replyOf(const testing::ProgramResult& result)
{
    return JsonText::parse(result.out).value_or(Json());
}

class CliAgainstApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so without root no InstalledApp is
        // made at all.
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
    }
};

TEST_F(CliAgainstApp, ModesHoldsAndStatusReachTheMachine)
{
    InstalledApp app;
    app.setUp();
    const auto running = app.startActive();

    const auto on = app.quorvello({"on"});
    EXPECT_EQ(on.status, 0) << on.err;
    // The tool's exit status is not taken as proof: the test waits until the registry itself shows
    // the switch.
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); })) << "sleep is switched off";

    const auto status = app.quorvello({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    const Json statusReply = replyOf(app.quorvello({"status", "--json"}));
    ASSERT_TRUE(statusReply.is_object()) << "--json prints the reply";
    EXPECT_EQ(statusReply.value("ok", false), true);
    ASSERT_TRUE(statusReply.contains("status"));
    // The two forms come from separate runs of the tool, so the comparison relies on the status
    // staying the same between them.
    EXPECT_EQ(status.out.substr(0, status.out.find('\n')), statusReply["status"].get<std::string>())
        << "the text form starts with the status line";

    const auto off = app.quorvello({"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    // Waited for before the hold is made, so that the switch seen on again below is the hold's
    // doing and not left over from `on`.
    EXPECT_TRUE(eventually([] { return !Registry::sleepDisabled(); })) << "sleep is given back";

    const auto hold = app.quorvello({"hold", "30", "--reason", "build"});
    EXPECT_EQ(hold.status, 0) << hold.err;
    // Searching backwards from position 0 can match at the very start alone, so this demands that
    // the output begins with the reason.
    EXPECT_EQ(hold.out.rfind("build · ", 0), 0u) << "the status names the hold's reason: " << hold.out;
    EXPECT_NE(hold.out.find("\nhold "), std::string::npos) << "and the hold's id: " << hold.out;
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); })) << "a hold keeps the machine awake in Off";
    const Json held = replyOf(app.quorvello({"status", "--json"}));
    // The conditions run from left to right and the assertion ends the test on failure, so the
    // index 0 below is reached with exactly one hold in the array.
    ASSERT_TRUE(held.contains("holds") && held["holds"].is_array() && held["holds"].size() == 1) << held.dump();
    EXPECT_EQ(held["holds"][0].value("reason", ""), "build");

    const auto release = app.quorvello({"release"});
    EXPECT_EQ(release.status, 0) << release.err;
    // The search would accept "released 10" as well, but the status above has shown that there is
    // a single hold to release.
    EXPECT_NE(release.out.find("released 1"), std::string::npos) << release.out;
    EXPECT_TRUE(eventually([] { return !Registry::sleepDisabled(); }));
}

TEST_F(CliAgainstApp, AToolStartedWithOnlyHomePathAndUserFindsTheUsersBus)
{
    // Agents start the tool with a reduced environment: without a bus address it tries the user's standard bus.
    const auto app = InstalledApp::onUsersBus();
    // The test needs the user's standard bus address for a bus of its own, so it gives way when
    // one is already running there.
    if (!app)
        GTEST_SKIP() << "the user's own bus runs";
    app->setUp();
    const auto running = app->startActive();

    const char* path = std::getenv("PATH");
    // The list names no bus address, which is the point of the test. PATH may be unset, and
    // building a string from a null pointer is undefined, hence the fallback to an empty one.
    const std::vector<std::string> reduced{"HOME=" + app->home.path().string(),
                                           "PATH=" + std::string(path ? path : ""), "USER=root"};
    const auto on = app->quorvello({"on"}, reduced);
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); }));
    const auto status = app->quorvello({"status", "--json"}, reduced);
    const Json reply = replyOf(status);
    ASSERT_TRUE(reply.is_object()) << status.out << status.err;
    EXPECT_EQ(reply.value("ok", false), true) << status.out;
}

} // namespace
} // namespace quorvello
