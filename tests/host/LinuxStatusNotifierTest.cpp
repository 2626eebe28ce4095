#include "hostlinux/LinuxServices.h"

#include "core/VirtualLoop.h"
#include "support/PrivateBus.h"
#include "support/WatcherStandIn.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::WatcherStandIn::steer;

// The items the watcher took in.
Json items()
{
    const auto answer = steer("Items");
    return answer ? answer->at(0) : Json::array();
}

// What the watcher read of the last item it took in.
Json shown()
{
    const auto answer = steer("Shown");
    return answer ? Json::parse(answer->at(0).get<std::string>()) : Json();
}

class LinuxStatusNotifierTest : public ::testing::Test {
protected:
    testing::PrivateBus bus;
    VirtualLoop loop;
    // The watcher's readings tell the loop nothing: the waits look again every few milliseconds.
    ScopedTask looks = loop.pollEvery(50ms, [] {});
    LinuxStatusNotifier notifier;
    std::unique_ptr<StatusNotifier::Item> item;
    // What the item said at each change it told of once offered: whether it was asking, whether it was shown, and how
    // many items the watcher had taken in by then.
    struct Told {
        bool asking;
        bool shown;
        std::size_t taken;

        bool operator==(const Told&) const = default;
        friend void PrintTo(const Told& told, std::ostream* out)
        {
            *out << "{asking " << told.asking << ", shown " << told.shown << ", taken " << told.taken << "}";
        }
    };
    std::vector<Told> told;
    std::vector<std::tuple<int, int, bool>> clicks;

    // What the item gives a panel that reads its pictures.
    std::vector<StatusNotifier::Picture> pictures;

    void offer(StatusNotifier::Texts texts = {})
    {
        item = notifier.offer(loop, std::move(texts),
                              {.panelChanged =
                                   [this] {
                                       if (item)
                                           told.push_back({asking(), shownNow(), items().size()});
                                   },
                               .clicked = [this](int x, int y, bool menu) { clicks.emplace_back(x, y, menu); },
                               .pictures = [this] { return pictures; },
                               .menu = {},
                               .chosen = {}});
    }

    bool shownNow() const { return item->panel() == StatusNotifier::Panel::shows; }
    bool asking() const { return item->panel() == StatusNotifier::Panel::asking; }

    // How often it came to be shown or ceased to be.
    int shownChanges() const
    {
        int changes = 0;
        bool shown = false;
        for (const Told& each : told)
            changes += std::exchange(shown, each.shown) != each.shown;
        return changes;
    }
};

// Offered before any watcher runs, the item is taken in by each that starts, however often: shown while the watcher
// has a panel, from the moment one comes to it, and no longer once the watcher ends.
TEST_F(LinuxStatusNotifierTest, EachWatcherThatStartsTakesTheItemInAndItIsShownWhileOneHasAPanel)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    offer();
    ASSERT_TRUE(item);
    loop.waitFor([] { return false; }, 200ms);
    EXPECT_FALSE(shownNow());

    auto watcher = testing::WatcherStandIn::start(false);
    ASSERT_TRUE(loop.waitFor([] { return items().size() == 1; }, 10s)) << "taken in";
    EXPECT_FALSE(shownNow()) << "no panel yet";
    ASSERT_TRUE(steer("Panel"));
    ASSERT_TRUE(loop.waitFor([&] { return shownNow(); }, 10s)) << "a panel came";

    watcher->kill();
    ASSERT_TRUE(loop.waitFor([&] { return !shownNow(); }, 10s)) << "the watcher ended";
    for (int again = 0; again < 2; ++again) {
        watcher = testing::WatcherStandIn::start(true);
        ASSERT_TRUE(loop.waitFor([&] { return shownNow(); }, 10s)) << "started again, " << again;
        watcher->kill();
        ASSERT_TRUE(loop.waitFor([&] { return !shownNow(); }, 10s));
    }
    EXPECT_EQ(shownChanges(), 6);
}

// A watcher that comes is asked whether it has a panel before it takes the item in, and the item says it asks
// meanwhile and is shown before the panel learns of it: so the app's icon leaves an X11 tray of the same panel before
// that panel shows it over the bus. Registered first, it was shown twice in Xfce's panel for a moment.
TEST_F(LinuxStatusNotifierTest, AWatcherWithAPanelIsAskedBeforeItTakesTheItemIn)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    offer();
    ASSERT_TRUE(item);
    loop.waitFor([] { return false; }, 200ms);
    EXPECT_FALSE(asking()) << "no watcher to ask";
    told.clear();

    const auto watcher = testing::WatcherStandIn::start(true);
    ASSERT_TRUE(loop.waitFor([&] { return shownNow() && items().size() == 1; }, 10s));
    EXPECT_EQ(told, (std::vector<Told>{{.asking = true, .shown = false, .taken = 0},
                                       {.asking = false, .shown = true, .taken = 0}}));
}

// A panel reads the pictures as given, each pixel's alpha, red, green and blue in that order, and the tooltip as plain
// text; a new look is read again once the item says so. Its clicks come with their point: the primary one as it is,
// the secondary and the menu's as the menu's.
TEST_F(LinuxStatusNotifierTest, APanelReadsThePicturesAndTheTipAndItsClicksComeWithTheirPoint)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    const auto watcher = testing::WatcherStandIn::start(true);
    pictures = {{.width = 2, .height = 1, .pixels = {0x80FF0000, 0xFF00FF00}}};
    offer({.title = "Quorvello", .toolTip = "Quorvello · <b>&amp;"});
    ASSERT_TRUE(item);
    ASSERT_TRUE(loop.waitFor([&] { return shownNow() && shown()["tip"].is_string(); }, 10s));
    EXPECT_EQ(shown()["pictures"], Json::parse(R"([[2, 1, ["80FF0000", "FF00FF00"]]])"));
    EXPECT_EQ(shown()["tip"], "Quorvello · <b>&amp;");

    pictures = {{.width = 1, .height = 2, .pixels = {0x01020304, 0xFFFFFFFF}}, {.width = 1, .height = 1, .pixels = {0}}};
    item->iconChanged();
    item->setTexts({.title = "Quorvello", .toolTip = "Quorvello · Holding"});
    EXPECT_TRUE(loop.waitFor(
        [&] {
            const Json now = shown();
            return now["icons"] == 1 && now["tip"] == "Quorvello · Holding"
                && now["pictures"] == Json::parse(R"([[1, 2, ["01020304", "FFFFFFFF"]], [1, 1, ["00000000"]]])");
        },
        10s))
        << shown().dump();

    for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu"})
        ASSERT_TRUE(steer("Click", {"sii", method, "12", "7"}));
    ASSERT_TRUE(loop.waitFor([&] { return clicks.size() == 3; }, 10s));
    EXPECT_EQ(clicks, (std::vector<std::tuple<int, int, bool>>{{12, 7, false}, {12, 7, true}, {12, 7, true}}));
}

} // namespace
} // namespace quorvello
