// The app's item of the desktop's tray over the session bus against a peer that reads it as fast as the bus takes the
// calls: the app goes on with its ticks, answers its command-line tool, and its item answers once the flood is over;
// and its quick menu as a panel reads it there.
#include "InstalledApp.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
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

// The quick menu as a panel's libdbusmenu client reads it from the app's item: its rows as the app has them, the mode
// in force checked; and a row chosen there takes effect in the app.
TEST_F(ItemOverTheBus, APanelShowsTheQuickMenuAndARowChosenThereTakesEffect)
{
    const auto app = startActive();
    ASSERT_EQ(quorvello({"on"}).status, 0);
    const auto read = [&](std::vector<std::string> click = {}) {
        std::vector<std::string> command{"/usr/bin/python3", QUORVELLO_DBUSMENU_READER, busItem(app->pid()),
                                         "/StatusNotifierItem/Menu"};
        command.insert(command.end(), click.begin(), click.end());
        const auto result = runProgram(command);
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out.substr(0, result.out.find('\n')), nullptr, false)["items"];
    };
    const Json rows = read();
    std::map<std::string, std::size_t> at;
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (rows[index]["label"].is_string())
            at[rows[index]["label"]] = index;
    ASSERT_TRUE(at.contains("Off") && at.contains("Always") && at.contains("Quit Quorvello")) << rows.dump();
    EXPECT_EQ(rows[at["Always"]]["toggle-state"], 1);
    EXPECT_EQ(rows[at["Always"]]["children-display"], "submenu");
    EXPECT_EQ(rows[at["Off"]]["toggle-state"], 0);

    read({std::to_string(at["Off"])});
    EXPECT_TRUE(eventually([&] { return setting("mode") == "off"; })) << "chosen in the panel's menu";
}

} // namespace
} // namespace quorvello
