// What a client is told about a request matches what the app did with it: a request that the client gave up on, as
// the app was stopped or had no room for the reply, is not carried out later.
#include "InstalledApp.h"

#include "platform/StateFiles.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramResult;

const std::vector<std::string> hold = {"hold", "--for", "30m", "--reason", "Training"};

class UnansweredRequests : public testing::AppAsRoot {
protected:
    Json holds() const
    {
        const auto reply = JsonText::parse(cli({"status", "--json"}).out).value_or(Json());
        EXPECT_EQ(reply["ok"], true) << reply;
        return reply["holds"];
    }
};

// The client waits 8 s for its reply. The app, stopped meanwhile, takes the request when it goes on: well before the
// client's wait ends it carries it out and answers in time; too close to the end, or after it, it does neither.
TEST_F(UnansweredRequests, AHoldAskedOfAStoppedAppIsMadeExactlyWhenTheClientIsToldSo)
{
    setUp();
    const auto app = startActive();
    for (const auto stopped : {3000ms, 6500ms, 10000ms}) {
        SCOPED_TRACE(std::to_string(stopped.count()) + " ms stopped");
        app->stop();
        ProgramResult told;
        std::thread client([&] { told = cli(hold); });
        std::this_thread::sleep_for(stopped);
        app->signal(SIGCONT);
        ASSERT_TRUE(app->resumes());
        client.join();

        const Json held = holds();
        EXPECT_EQ(told.status == 0, held.size() == 1) << told.out << told.err << held;
        if (stopped < 4s) {
            EXPECT_EQ(told.status, 0) << told.err;
        } else if (stopped > 8s) {
            EXPECT_NE(told.err.find("didn't answer"), std::string::npos) << told.out << told.err;
        }
        ASSERT_EQ(cli({"release"}).status, 0);
    }
}

TEST_F(UnansweredRequests, WithNoRoomForItsReplyAHoldIsNotMade)
{
    testing::SmallDisk disk{home.path()};
    if (!disk.mounted())
        GTEST_SKIP() << "needs root, for a disk of its own";
    fs::create_directories(StateFiles::dir());
    setUp();
    const auto app = startActive();
    disk.fill();

    const ProgramResult told = cli(hold);
    EXPECT_NE(told.status, 0);
    EXPECT_NE(told.err.find("didn't answer"), std::string::npos) << told.out << told.err;
    disk.free();
    EXPECT_EQ(holds(), Json::array()) << "not made later either";
    EXPECT_EQ(cli(hold).status, 0) << "made once there is room";
    EXPECT_EQ(holds().size(), 1u);
}

} // namespace
} // namespace quorvello
