// The app's item of the desktop's tray over the session bus against a peer that reads it as fast as the bus takes the
// calls: the app goes on with its ticks, answers its command-line tool, and its item answers once the flood is over.
#include "InstalledApp.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace testing::prelude;

using ItemOverTheBus = testing::SetUpApp;

// A peer reads the item's title for 20 s, each call sent as one is answered with hundreds on their way, about a
// million reads: the heartbeat never stops for more than 4 s, and `quorvello status` is answered throughout. Drained
// without a bound at each wake-up, the reads held the app's loop for minutes: no heartbeat, no answer, deaf to SIGTERM.
TEST_F(ItemOverTheBus, AFloodOfReadsOfTheItemLeavesTheAppItsTicksAndItsAnswers)
{
    const auto app = startActive();
    ASSERT_TRUE(eventually([&] { return busItemTitle(app->pid()).has_value(); })) << "the item is on the bus";

    ChildProcess flood({QUORVELLO_READ_FLOOD, busItem(app->pid()), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                        "Title", "20"});
    std::atomic<bool> flooding = true;
    std::vector<long long> beats;
    std::thread heartbeat([&] { beats = beatsWhile([&] { return flooding.load(); }); });
    int asked = 0;
    while (flood.state() != "Z") {
        const auto answer = quorvello({"status"});
        EXPECT_EQ(answer.status, 0) << "status " << asked << ": " << answer.err;
        ++asked;
    }
    flooding = false;
    heartbeat.join();
    EXPECT_EQ(flood.exitStatus(), 0);
    ASSERT_GE(beats.size(), 5u) << "beats over the 20 s";
    for (std::size_t i = 1; i < beats.size(); ++i)
        EXPECT_LE(beats[i] - beats[i - 1], 4) << "no heartbeat for " << beats[i] - beats[i - 1] << " s";
    EXPECT_TRUE(busItemTitle(app->pid())) << "the item answers after it";
}

} // namespace
} // namespace quorvello
