#include "hostlinux/LinuxServices.h"

#include "core/PollLoop.h"
#include "core/VirtualLoop.h"
#include "support/BusCall.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/WatcherStandIn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::WatcherStandIn::Mode;
using testing::WatcherStandIn::steer;

// The item's name on the bus.
const std::string itemName = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";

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
    // What a click runs besides being counted.
    std::function<void()> onClick;

    // What the item gives a panel that reads its pictures, and runs as it does.
    std::vector<StatusNotifier::Picture> pictures;
    std::function<void()> onPictures;
    // The item's menu, where it has one, and the places chosen in it.
    std::optional<std::vector<MenuItem>> menu;
    std::vector<std::vector<std::size_t>> chosen;

    void offer(StatusNotifier::Texts texts = {})
    {
        StatusNotifier::Calls calls{.panelChanged =
                                        [this] {
                                            if (item)
                                                told.push_back({asking(), shownNow(), items().size()});
                                        },
                                    .clicked =
                                        [this](int x, int y, bool menu) {
                                            clicks.emplace_back(x, y, menu);
                                            if (onClick)
                                                onClick();
                                        },
                                    .pictures =
                                        [this] {
                                            if (onPictures)
                                                std::exchange(onPictures, nullptr)();
                                            return pictures;
                                        },
                                    .menu = {},
                                    .chosen = {}};
        if (menu) {
            calls.menu = [this] { return *menu; };
            calls.chosen = [this](const std::vector<std::size_t>& place) { chosen.push_back(place); };
        }
        item = notifier.offer(loop, std::move(texts), std::move(calls));
    }

    // Runs `call` on a thread of its own while the loop turns, and gives its result.
    template <typename Call>
    auto aside(Call call)
    {
        auto result = std::async(std::launch::async, std::move(call));
        EXPECT_TRUE(loop.waitFor([&] { return result.wait_for(0s) == std::future_status::ready; }, 60s));
        return result.get();
    }

    // The item's title as a peer reads it; nothing when the item does not answer.
    std::optional<Json> title()
    {
        return aside([] {
            return testing::busCall(itemName, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                    {"ss", "org.kde.StatusNotifierItem", "Title"});
        });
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

    auto watcher = testing::WatcherStandIn::start(Mode::none);
    ASSERT_TRUE(loop.waitFor([] { return items().size() == 1; }, 10s)) << "taken in";
    EXPECT_FALSE(shownNow()) << "no panel yet";
    ASSERT_TRUE(steer("Panel"));
    ASSERT_TRUE(loop.waitFor([&] { return shownNow(); }, 10s)) << "a panel came";

    watcher->kill();
    ASSERT_TRUE(loop.waitFor([&] { return !shownNow(); }, 10s)) << "the watcher ended";
    for (int again = 0; again < 2; ++again) {
        watcher = testing::WatcherStandIn::start(Mode::panel);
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

    const auto watcher = testing::WatcherStandIn::start(Mode::panel);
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
    const auto watcher = testing::WatcherStandIn::start(Mode::panel);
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

// A click is told at a later turn of the loop, where the app may run a loop of its own (a menu shown until it closes),
// inside which the item still answers a panel that reads it, and it answers after. Told from inside the bus library's
// processing, the nested loop's reading of the connection was refused as busy, taken for the bus's end, and the item
// answered nothing more for the rest of the run.
TEST_F(LinuxStatusNotifierTest, AClickIsToldAtALaterTurnAndTheItemStillAnswersWhileTheAppRunsALoopOfItsOwn)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    const auto watcher = testing::WatcherStandIn::start(Mode::panel);
    std::optional<Json> readInside;
    onClick = [&] { readInside = title(); };
    offer({.title = "Quorvello", .toolTip = {}});
    ASSERT_TRUE(loop.waitFor([&] { return shownNow() && items().size() == 1; }, 10s));

    ASSERT_TRUE(steer("Click", {"sii", "ContextMenu", "3", "4"}));
    ASSERT_TRUE(loop.waitFor([&] { return !clicks.empty(); }, 30s));
    const Json answer = Json::parse(R"([{"type": "s", "data": "Quorvello"}])");
    EXPECT_EQ(readInside, answer) << "while the click's loop ran";
    EXPECT_EQ(title(), answer) << "after it";
    EXPECT_TRUE(shownNow());
}

// A loop nested in a call that must be answered at once (the pictures) finds the connection's processing busy, which
// is no end of the bus: once the call returns the connection is read on, and the item stays shown.
TEST_F(LinuxStatusNotifierTest, ALoopNestedInAnAnswerLeavesTheConnectionReadOnceItReturns)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    const auto watcher = testing::WatcherStandIn::start(Mode::panel);
    // The watcher asks for the tooltip right after the pictures.
    onPictures = [&] { loop.waitFor([] { return false; }, 200ms); };
    offer({.title = "Quorvello", .toolTip = "Quorvello · Off"});
    EXPECT_TRUE(loop.waitFor([&] { return shownNow() && shown()["tip"] == "Quorvello · Off"; }, 10s))
        << shown().dump();
    EXPECT_FALSE(onPictures) << "the nested loop ran";
}

// A watcher that takes the name and never answers leaves the item asking only for a few seconds, the bound of its
// questions: the bus library runs the timeout of a call only as the connection is processed, which nothing did while
// nothing arrived on it, and the item asked for good.
TEST_F(LinuxStatusNotifierTest, AWatcherThatNeverAnswersLeavesTheItemAskingForAFewSecondsOnly)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    const auto watcher = testing::WatcherStandIn::start(Mode::silent);
    ASSERT_TRUE(loop.waitFor(
        [] {
            const auto owned = testing::busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "NameHasOwner", {"s", "org.kde.StatusNotifierWatcher"});
            return owned && owned->at(0) == true;
        },
        10s));
    offer();
    ASSERT_TRUE(item);
    EXPECT_TRUE(asking());
    // The loop's time passes with the world's, by which the bus library times its calls.
    EXPECT_TRUE(loop.waitFor(
        [&] {
            loop.advance(50ms);
            return !asking();
        },
        15s));
    EXPECT_FALSE(shownNow());
}

// A peer that reads the pictures as fast as the bus takes the calls, each read costing the app a millisecond (as a menu
// built anew does), leaves the loop its turns: the connection is read a bounded number of messages at a turn. Drained
// to its end at each wake-up, it kept the loop from its timers for as long as the flood lasted.
TEST_F(LinuxStatusNotifierTest, AFloodOfCostlyReadsLeavesTheLoopItsTurns)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    PollLoop poll;
    const auto costly = [] {
        std::this_thread::sleep_for(1ms);
        return std::vector<StatusNotifier::Picture>{};
    };
    const auto read = notifier.offer(
        poll, {}, {.panelChanged = {}, .clicked = {}, .pictures = costly, .menu = {}, .chosen = {}});
    ASSERT_TRUE(read);
    std::atomic<int> ticks = 0;
    const ScopedTask ticking = poll.every(100ms, [&] { ++ticks; });
    int ticksWhileFlooded = 0;
    std::thread flood([&] {
        testing::runProgram({QUORVELLO_READ_FLOOD, itemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                             "IconPixmap", "3"});
        ticksWhileFlooded = ticks;
        poll.quit();
    });
    poll.run();
    flood.join();
    EXPECT_GE(ticksWhileFlooded, 10) << "of the 30 ticks of the 3 s flood";
}

// A panel that reads the items of a watcher it does not run, without telling that watcher of itself (Xfce's beside a
// watcher of the desktop's), shows the item: a peer other than the watcher that read its pictures, through Get or
// GetAll, counts as a panel that shows it until its connection closes, however soon; the watcher's own reading does
// not count.
TEST_F(LinuxStatusNotifierTest, APeerThatReadsThePicturesShowsTheItemUntilItsConnectionCloses)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    const auto watcher = testing::WatcherStandIn::start(Mode::none);
    pictures = {{.width = 1, .height = 1, .pixels = {0xFF000000}}};
    offer();
    ASSERT_TRUE(loop.waitFor([&] { return items().size() == 1 && shown()["pictures"].size() == 1; }, 10s));
    EXPECT_FALSE(shownNow()) << "read by the watcher";

    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "GetAll" : "Get");
        const auto reader = testing::WatcherStandIn::reader(itemName, all);
        ASSERT_TRUE(loop.waitFor([&] { return shownNow(); }, 10s));
        reader->kill();
        ASSERT_TRUE(loop.waitFor([&] { return !shownNow(); }, 10s));
    }
    // A peer that leaves as soon as it asked, before the bus could follow its end.
    told.clear();
    const auto asked = aside([] {
        return testing::runProgram({"/usr/bin/busctl", "--user", "--expect-reply=no", "call", itemName,
                                    "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get", "ss",
                                    "org.kde.StatusNotifierItem", "IconPixmap"});
    });
    ASSERT_EQ(asked.status, 0) << asked.err;
    EXPECT_TRUE(loop.waitFor([&] { return shownChanges() == 2 && !shownNow(); }, 10s)) << told.size();
}

// The menu as libdbusmenu's client reads it, which GTK's panels show menus with: its rows as given, a title shown as
// it is (an underscore is no mnemonic), checked and greyed rows, and a submenu; asked for again as each showing
// begins, its new layout read then, and unchanged between showings; and a click on a row of the submenu tells its
// place, at a later turn.
TEST_F(LinuxStatusNotifierTest, APanelShowsTheMenuAsItIsAtEachShowingAndAClickTellsThePlace)
{
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    const auto watcher = testing::WatcherStandIn::start(Mode::panel);
    const auto titled = [](const char* title) {
        MenuItem item;
        item.title = title;
        return item;
    };
    MenuItem status = titled("Holding · 2 agents");
    status.enabled = false;
    MenuItem separator;
    separator.separator = true;
    MenuItem off = titled("Off");
    off.checked = true;
    MenuItem always = titled("Always");
    always.submenu = {titled("For 1 Hour"), titled("Until_Off")};
    menu = {status, separator, off, always};
    offer();
    ASSERT_TRUE(loop.waitFor([&] { return items().size() == 1; }, 10s));
    const auto read = [&](std::vector<std::string> click = {}) {
        std::vector<std::string> arguments{itemName, "/StatusNotifierItem/Menu"};
        arguments.insert(arguments.end(), click.begin(), click.end());
        arguments.insert(arguments.begin(), {"/usr/bin/python3", QUORVELLO_DBUSMENU_READER});
        const auto result = aside([&] { return testing::runProgram(arguments); });
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out.substr(0, result.out.find('\n')), nullptr, false);
    };
    // A row as the client reads it: a standard one has no type of its own, an unchecked one no toggle.
    const auto row = [](const char* label, bool enabled, bool checked, Json submenu = Json::array()) {
        return Json{{"type", nullptr},
                    {"label", label},
                    {"enabled", enabled},
                    {"toggle-type", checked ? Json("checkmark") : Json()},
                    {"toggle-state", checked ? 1 : 0},
                    {"children-display", submenu.empty() ? Json() : Json("submenu")},
                    {"submenu", submenu}};
    };
    const Json line{{"type", "separator"}};
    const Json first = read();
    EXPECT_EQ(first["items"], Json::array({row("Holding · 2 agents", false, false), line, row("Off", true, true),
                                           row("Always", true, false,
                                               {row("For 1 Hour", true, false), row("Until__Off", true, false)})}))
        << first.dump();

    menu->at(0).title = "Off";
    menu->at(2).checked = false;
    const auto unshown = aside([] {
        return testing::busCall(itemName, "/StatusNotifierItem/Menu", "com.canonical.dbusmenu", "GetLayout",
                                {"iias", "0", "0", "0"});
    });
    ASSERT_TRUE(unshown);
    EXPECT_EQ(unshown->at(0), first["revision"]) << "unchanged until a panel shows it again";

    const Json second = read({"3/1"});
    EXPECT_GT(second["revision"], first["revision"]);
    EXPECT_EQ(second["items"][0]["label"], "Off");
    EXPECT_EQ(second["items"][2], row("Off", true, false));
    EXPECT_TRUE(loop.waitFor([&] { return !chosen.empty(); }, 10s));
    EXPECT_EQ(chosen, (std::vector<std::vector<std::size_t>>{{3, 1}}));
}

} // namespace
} // namespace quorvello
