// The quick menu, the hot key and the Dock as a person uses them, on the installed app set up on an emulated machine
// and shown on a virtual X display: a right click on the strip opens the menu, whose "Always", "For 1 Hour" switches
// the machine's sleep off for an hour and whose "End “build”" ends a hold made by the command-line tool; the hot key
// cycles the mode, NumLock on or off, with the machine's sleep following and "Tink" played each time, and does
// nothing once the setting is off, when another program can have it; the machine's Dock shows the app only with the
// setting on, and its menu's "Open Quorvello…" and a click on its icon open the popover. Under a system tray (a real
// tray host on the display) the app's item is a tray icon, drawn in one ink of the tray's in every state: a click
// opens the popover, a click with Ctrl and a right click the menu, below the icon, however late the app comes to them.
#include "OnScreenApp.h"
#include "TrayHost.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "menubar/X11HotKey.h"
#include "platform/Config.h"
#include "support/Artifacts.h"
#include "support/ChildProcess.h"
#include "support/Contrast.h"
#include "support/Eventually.h"

#include <QRect>

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>
#include <tuple>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using QuickMenuOnScreen = testing::OnScreenApp;
using testing::changed;
using testing::InTray;
using testing::startInTray;

// The strip of the bare icon at the top right of the 1280-wide screen; the popover hangs under it.
const QPoint strip(1265, 12);
const QPoint popoverMiddle(1120, 84);
// Where the quick menu shows under the strip, and nothing else does.
const QPoint menuArea(1100, 200);

Json storedConfig()
{
    return JsonText::parse(testing::readText(Config::file())).value_or(Json::object());
}

std::string storedMode()
{
    const Json config = storedConfig();
    return config.contains("mode") && config["mode"].is_string() ? config["mode"].get<std::string>() : "";
}

std::size_t tinks(const testing::TempMachine& machine)
{
    const Json state = machine.state().json();
    std::size_t played = 0;
    if (state.contains("soundsPlayed"))
        for (const Json& record : state["soundsPlayed"])
            played += record.value("name", "") == "Tink" ? 1 : 0;
    return played;
}

// Opens the quick menu with a right click on the strip and, once it shows, moves through it with the keys as a
// person can: its items are not on the accessibility bus. Down from the top passes over the greyed lines; Up from
// the bottom starts at "Quit Quorvello".
void choose(const testing::VirtualScreen& screen, std::initializer_list<std::string> keys, const std::string& shot)
{
    screen.click(strip.x(), strip.y(), 3);
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(menuArea) != QColor(Qt::black); }))
        << "the menu shows";
    testing::keepArtifact(screen.screenshot(), shot);
    for (const std::string& key : keys)
        screen.press(key);
    EXPECT_TRUE(eventually([&] { return screen.screenshot().pixelColor(menuArea) == QColor(Qt::black); }))
        << "the menu closes once an item is chosen";
}

TEST_F(QuickMenuOnScreen, TheMenuTheHotKeyAndTheDockDriveTheInstalledApp)
{
    const auto sleepOff = [&] { return installed.machine.state().sleepDisabled(); };
    const auto app = installed.startActive();
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(strip) != QColor(Qt::black); }));

    // The menu's Always for an hour.
    const auto chosenAt = std::chrono::system_clock::now();
    // Let It Sleep Now, Off, When Busy, Always; its submenu opens at "For 1 Hour".
    choose(screen, {"Down", "Down", "Down", "Down", "Right", "Return"}, "e2e/quick-menu");
    EXPECT_TRUE(eventually([&] { return sleepOff(); })) << "sleep switched off";
    const Json config = storedConfig();
    ASSERT_TRUE(config.contains("alwaysUntil") && config["alwaysUntil"].is_number()) << config.dump();
    EXPECT_NEAR(config["alwaysUntil"].get<double>(), unixSeconds(chosenAt) + 3600, 30) << "an hour ahead";
    EXPECT_EQ(config.value("mode", ""), "on");

    // A hold of the command-line tool, ended from the menu.
    ASSERT_EQ(installed.quorvello({"hold", "30", "--reason", "build"}).status, 0);
    // Quit Quorvello, Settings…, Open Quorvello…, End “build”.
    choose(screen, {"Up", "Up", "Up", "Up", "Return"}, "e2e/quick-menu-hold");
    EXPECT_TRUE(eventually([&] {
        const Json status = JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json());
        return status.is_object() && (!status.contains("holds") || status["holds"].empty());
    })) << "the hold is gone";

    // The hot key from When Busy: Always, Off, When Busy, the machine's sleep following, "Tink" at each.
    ASSERT_EQ(installed.quorvello({"auto"}).status, 0);
    ASSERT_TRUE(eventually([&] { return storedMode() == "auto" && !sleepOff(); }));
    const std::size_t tinksBefore = tinks(installed.machine);
    screen.press("ctrl+alt+super+a");
    EXPECT_TRUE(eventually([&] { return storedMode() == "on" && sleepOff(); }));
    screen.press("Num_Lock");
    screen.press("ctrl+alt+super+a");
    EXPECT_TRUE(eventually([&] { return storedMode() == "off" && !sleepOff(); })) << "NumLock on";
    screen.press("Num_Lock");
    screen.press("ctrl+alt+super+a");
    EXPECT_TRUE(eventually([&] { return storedMode() == "auto"; }));
    EXPECT_TRUE(eventually([&] { return tinks(installed.machine) == tinksBefore + 3; }));
    EXPECT_FALSE(sleepOff());

    // The setting off: the key is free for another program and changes nothing here.
    ASSERT_EQ(installed.quorvello({"set", "hotkey", "off"}).status, 0);
    xcb_connection_t* other = xcb_connect(screen.display().c_str(), nullptr);
    auto key = X11HotKey::find(other);
    ASSERT_TRUE(key);
    EXPECT_TRUE(eventually([&] { return key->grab(); })) << "another client can grab it";
    key->ungrab();
    xcb_disconnect(other);
    screen.press("ctrl+alt+super+a");
    ASSERT_EQ(installed.quorvello({"status"}).status, 0);   // a round trip through the app's loop
    EXPECT_EQ(storedMode(), "auto");
    EXPECT_EQ(tinks(installed.machine), tinksBefore + 3);

    // The Dock: the app's icon only with the setting on; its menu opens the popover.
    const std::string bundleId(Wire::bundleIdentifier);
    const auto inDock = [&] { return installed.machine.control({"dock"}).out.find(bundleId) != std::string::npos; };
    EXPECT_FALSE(inDock());
    ASSERT_EQ(installed.quorvello({"set", "show_in_dock", "on"}).status, 0);
    EXPECT_TRUE(eventually(inDock));
    const auto menu = installed.machine.control({"dock", "menu", bundleId, "--choose", "Open Quorvello…"});
    EXPECT_EQ(menu.code, 0) << menu.out;
    EXPECT_NE(menu.out.find("[x] When Busy (agents working)\n"), std::string::npos) << menu.out;
    EXPECT_NE(menu.out.find("[ ] When the Lid Is Closed (disabled)\n"), std::string::npos) << menu.out;
    EXPECT_TRUE(eventually([&] { return screen.screenshot().pixelColor(popoverMiddle) != QColor(Qt::black); }))
        << "the popover opens";
    testing::keepArtifact(screen.screenshot(), "e2e/dock-menu-open");

    // A click on the icon reopens the app: its popover shows again.
    screen.click(strip.x(), strip.y());
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(popoverMiddle) == QColor(Qt::black); }));
    const auto click = installed.machine.control({"dock", "click", bundleId});
    EXPECT_EQ(click.code, 0) << click.out;
    EXPECT_TRUE(eventually([&] { return screen.screenshot().pixelColor(popoverMiddle) != QColor(Qt::black); }));
}

TEST_F(QuickMenuOnScreen, UnderASystemTrayTheIconOpensThePopoverAndWithCtrlOrTheRightButtonTheMenu)
{
    screen.paintBackground(QColor(Qt::magenta));
    const testing::TrayHost tray(screen, "0x404040");
    const InTray started = startInTray(screen, installed);
    const QRect icon = started.icon;
    ASSERT_TRUE(icon.isValid()) << "the icon shows in the tray";
    testing::keepArtifact(screen.screenshot(), "e2e/tray-icon");
    const QPoint middle = icon.center();

    screen.click(middle.x(), middle.y());
    EXPECT_TRUE(screen.waitFor("push button", "Now")) << "a click opens the popover";
    testing::keepArtifact(screen.screenshot(), "e2e/tray-popover");
    screen.click(middle.x(), middle.y());
    ASSERT_TRUE(eventually([&] { return !screen.find("push button", "Now"); })) << "and closes it";

    // The menu shows under the tray, where nothing else does, its top at the icon's foot and not at the pointer
    // over the tray; Escape closes it. The app, busy, comes to the click only once the keys were let go: it goes by
    // the keys held at the click.
    const QImage whole = screen.still();
    const QRect below(0, 24, whole.width(), 300);
    const QImage bare = whole.copy(below);
    for (const auto& [button, holding, shot] : {std::tuple{1, "ctrl", "e2e/tray-menu-ctrl-click"},
                                                 std::tuple{3, "", "e2e/tray-menu-right-click"}}) {
        SCOPED_TRACE(shot);
        started.app->signal(SIGSTOP);
        screen.click(middle.x(), middle.y(), button, holding);
        started.app->signal(SIGCONT);
        EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(below) != bare; })) << "the menu opens";
        testing::keepArtifact(screen.screenshot(), shot);
        EXPECT_GE(changed(whole, screen.screenshot()).top(), icon.bottom()) << "under the icon";
        EXPECT_FALSE(screen.find("push button", "Now")) << "the menu, not the popover";
        screen.press("Escape");
        EXPECT_TRUE(eventually([&] { return screen.screenshot().copy(below) == bare; })) << "and closes";
    }
}

// The lines of text in the box, top to bottom: runs of rows that show something other than the box's background,
// each with three rows of the background above and below.
std::vector<QRect> textLines(const QImage& picture, const QRect& box)
{
    const QColor background = testing::Contrast::dominant(picture, box);
    std::vector<QRect> lines;
    constexpr int none = -1;
    int top = none;
    for (int y = box.top(); y <= box.bottom() + 1; ++y) {
        bool ink = false;
        for (int x = box.left(); y <= box.bottom() && x <= box.right() && !ink; ++x)
            ink = testing::Contrast::ratio(picture.pixelColor(x, y), background) > 1.5;
        if (ink && top == none)
            top = y;
        if (!ink && top != none) {
            lines.emplace_back(box.left(), top - 3, box.width(), y - top + 6);
            top = none;
        }
    }
    return lines;
}

// The colours of the dividers of a menu in the box, top to bottom: rows whose pixels, but for the menu's frame, are
// all of one colour other than the menu's.
std::vector<QColor> dividers(const QImage& picture, const QRect& menu)
{
    const QRgb background = testing::Contrast::dominant(picture, menu).rgb();
    const QRect inside = menu.adjusted(8, 2, -8, -2);
    std::vector<QColor> found;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb first = picture.pixel(inside.left(), y);
        bool line = first != background;
        for (int x = inside.left(); x <= inside.right() && line; ++x)
            line = picture.pixel(x, y) == first;
        if (line)
            found.push_back(QColor::fromRgb(first));
    }
    return found;
}

// Each divider stands out from the menu as the panel's own dividers do, by 1.5 to 1.
void checkDividers(const QImage& picture, const QRect& menu, std::size_t count)
{
    const auto lines = dividers(picture, menu);
    EXPECT_EQ(lines.size(), count);
    const QColor background = testing::Contrast::dominant(picture, menu);
    for (const QColor& line : lines)
        EXPECT_GE(testing::Contrast::ratio(line, background), 1.5)
            << line.name().toStdString() << " on " << background.name().toStdString();
}

// Under a light and under a dark tray, in the system, light and dark looks chosen as the app runs: the icon stands
// out from the tray by 3 to 1 at least, the lines at the top of its menu (the status, the battery) by 4.5 to 1, and
// the menu's dividers as the panel's do, as measured from the screen's pixels.
TEST_F(QuickMenuOnScreen, TheTrayIconAndTheMenusLinesReadOnALightAndADarkTrayInEveryLook)
{
    screen.paintBackground(QColor(Qt::magenta));
    for (const std::string tint : {"0xDCDAD5", "0x2B2B2D"}) {
        SCOPED_TRACE(tint);
        const testing::TrayHost tray(screen, tint);
        const InTray started = startInTray(screen, installed);
        const QRect icon = started.icon;
        ASSERT_TRUE(icon.isValid()) << "the icon shows in the tray";
        for (const std::string look : {"system", "light", "dark"}) {
            SCOPED_TRACE(look);
            ASSERT_EQ(installed.quorvello({"set", "appearance", look}).status, 0);
            const QImage picture = screen.still();
            testing::keepArtifact(picture, "e2e/tray/" + tint + "-" + look);
            // The tray's colour holds most of the tray around the icon.
            const QRect around = QRect(icon.left() - 12, 0, icon.width() + 24, 24) & picture.rect();
            const auto reading = testing::Contrast::read(picture, around);
            EXPECT_GE(reading.ratio, 3) << reading.ink.name().toStdString() << " on "
                                        << reading.background.name().toStdString();

            screen.click(icon.center().x(), icon.center().y(), 3);
            QRect menu;
            ASSERT_TRUE(eventually([&] {
                menu = changed(picture, screen.screenshot());
                return menu.height() > 100;
            })) << "the menu opens";
            const QImage opened = screen.still();
            menu = changed(picture, opened);
            testing::keepArtifact(opened, "e2e/tray/" + tint + "-" + look + "-menu");
            const auto lines = textLines(opened, menu.adjusted(4, 4, -4, -4));
            ASSERT_GE(lines.size(), 2U);
            for (const QRect& line : {lines[0], lines[1]}) {
                const auto text = testing::Contrast::read(opened, line);
                EXPECT_GE(text.ratio, 4.5) << "the line at " << line.y() << ", " << text.ink.name().toStdString()
                                           << " on " << text.background.name().toStdString();
            }
            // Under the lines, under the modes, and above the app's own items.
            checkDividers(opened, menu, 3);
            screen.press("Escape");
            ASSERT_TRUE(eventually([&] { return !changed(picture, screen.screenshot()).isValid(); }))
                << "the menu closes";
        }
    }
}

// The lid, which tells watching from off, measured from the screen's pixels as what shows with the machine's lid
// open and not with it shut, the icon following the real lid: its colour stands out from a light and from a dark tray
// by 3 to 1, at the screen's own scale and at twice it (on a tray twice as high).
TEST_F(QuickMenuOnScreen, TheTrayIconsLidStandsOutFromALightAndADarkTrayAtOnceAndTwiceTheScale)
{
    screen.paintBackground(QColor(Qt::magenta));
    for (const int scale : {1, 2}) {
        const testing::ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
        for (const std::string tint : {"0xDCDAD5", "0x2B2B2D"}) {
            SCOPED_TRACE(tint + " at " + std::to_string(scale) + "x");
            const testing::TrayHost tray(screen, tint, 24 * scale);
            installed.control({"lid", "angle", "110"});
            const InTray started = startInTray(screen, installed, 24 * scale);
            ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
            ASSERT_EQ(installed.quorvello({"auto"}).status, 0);
            const QRect around = QRect(started.icon.left() - 12, 0, started.icon.width() + 24, 24 * scale);
            const QRect icon = started.icon.adjusted(-2, -2, 2, 2) & tray.area(screen.still(), QColor(Qt::magenta));
            QImage open;
            ASSERT_TRUE(eventually([&] {
                const QImage picture = screen.still();
                open = picture.copy(around);
                return testing::inOneInk(picture, icon);
            })) << "the icon takes the tray's ink";
            installed.control({"lid", "angle", "0"});
            ASSERT_TRUE(eventually([&] { return screen.screenshot().copy(around) != open; })) << "the lid shuts";
            const QImage shut = screen.still().copy(around);
            const std::string shot = "e2e/tray/lid-" + tint + "-" + std::to_string(scale) + "x";
            testing::keepArtifact(open.scaled(open.size() * 8), shot + "-open");
            testing::keepArtifact(shut.scaled(shut.size() * 8), shot + "-shut");
            const QColor trayColour = testing::Contrast::dominant(shut, shut.rect());
            const QColor lid = testing::Contrast::addedInk(open, shut);
            EXPECT_GE(testing::Contrast::ratio(lid, trayColour), 3)
                << lid.name().toStdString() << " on " << trayColour.name().toStdString();
        }
    }
}

// The Now tab's timer menu, under "Set a Timer" while the mode is Always, in the light and the dark look: its two
// dividers stand out from the menu as the panel's do.
TEST_F(QuickMenuOnScreen, TheTimerMenusDividersStandOutInTheLightAndTheDarkLook)
{
    screen.paintBackground(QColor(Qt::magenta));
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"on"}).status, 0);
    for (const std::string look : {"light", "dark"}) {
        SCOPED_TRACE(look);
        ASSERT_EQ(installed.quorvello({"set", "appearance", look}).status, 0);
        installed.post("busctl", testing::InstalledApp::request("open-" + look, "open"));
        ASSERT_TRUE(screen.clickControl("push button", "Now"));
        const auto timer = screen.atRest("push button", "Set a Timer");
        ASSERT_TRUE(timer);
        const QImage before = screen.still();
        screen.click(timer->rect.center().x(), timer->rect.center().y());
        QRect menu;
        ASSERT_TRUE(eventually([&] {
            menu = changed(before, screen.screenshot());
            return menu.height() > 100;
        })) << "the menu opens";
        // What changed under the button, which shows itself pressed, and from its left edge, where the menu opens:
        // the button beside it, and the card's figures above, may change meanwhile. A busy app paints the menu's
        // window some time after it shows.
        const QRect below =
            QRect(timer->rect.left(), timer->rect.bottom() + 1, before.width(), before.height()) & before.rect();
        QImage opened;
        EXPECT_TRUE(eventually([&] {
            opened = screen.still();
            menu = changed(before.copy(below), opened.copy(below)).translated(below.topLeft());
            return dividers(opened, menu).size() == 2;
        })) << "the menu is drawn with its dividers, in " << menu.x() << "," << menu.y() << " " << menu.width() << "x"
            << menu.height();
        testing::keepArtifact(opened, "e2e/timer-menu-" + look);
        checkDividers(opened, menu, 2);
        screen.press("Escape");
        screen.press("Escape");
        ASSERT_TRUE(eventually([&] { return !screen.find("push button", "Now"); })) << "the popover closes";
    }
}

// Under a light and a dark tray that show their colour, and a light one that also tells its icons a colour to draw
// in, the icon following the open lid in each state, watching, holding and off, as measured from the screen's
// pixels: one ink without a keyline (the base's while watching; the told colour where the tray tells one), the lid
// and the base each standing out from the tray by 3 to 1, and from each other by 1.5 to 1.
TEST_F(QuickMenuOnScreen, TheTrayIconIsOneInkOfTheTraysInEveryState)
{
    screen.paintBackground(QColor(Qt::magenta));
    installed.control({"lid", "angle", "110"});
    struct Tray {
        std::string tint;
        std::optional<QColor> told;
    };
    const QColor navy(0x1A, 0x3A, 0x8A);
    for (const Tray& tray : {Tray{"0xDCDAD5", std::nullopt}, Tray{"0x2B2B2D", std::nullopt}, Tray{"0xDCDAD5", navy}}) {
        SCOPED_TRACE(tray.tint + (tray.told ? " telling " + tray.told->name().toStdString() : ""));
        const testing::TrayHost host(screen, tray.tint);
        if (tray.told)
            host.tellColours(*tray.told);
        const InTray started = startInTray(screen, installed);
        ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
        // Around the icon, within the tray: right of the screen's own magenta.
        const QImage shown = screen.still();
        int trayLeft = started.icon.left();
        while (trayLeft > 0 && shown.pixelColor(trayLeft - 1, started.icon.top()) != QColor(Qt::magenta))
            --trayLeft;
        const QRect box = started.icon.adjusted(-2, -2, 2, 2) & QRect(trayLeft, 0, shown.width() - trayLeft, 24);
        QImage before;
        QColor ink;
        for (const auto& [state, mode] : {std::pair{"watching", "auto"}, std::pair{"holding", "on"},
                                          std::pair{"off", "off"}}) {
            SCOPED_TRACE(state);
            ASSERT_EQ(installed.quorvello({mode}).status, 0);
            ASSERT_TRUE(before.isNull() || eventually([&] { return screen.screenshot().copy(box) != before; }))
                << "the icon changes";
            // In the watching state's ink, the base's, once the icon has taken it.
            QImage picture;
            ASSERT_TRUE(eventually([&] {
                picture = screen.still();
                return testing::inOneInk(picture, box, ink.isValid() ? std::optional(ink) : std::nullopt);
            })) << testing::inOneInk(picture, box, ink.isValid() ? std::optional(ink) : std::nullopt).message();
            before = picture.copy(box);
            testing::keepArtifact(before.scaled(before.size() * 8), "e2e/tray/ink-" + tray.tint.substr(2)
                                      + (tray.told ? "-told" : "") + "-" + state);
            const testing::ShownIcon icon = testing::shownIcon(picture, box);
            if (!ink.isValid())
                ink = icon.base;
            if (tray.told) {
                EXPECT_EQ(ink, *tray.told) << ink.name().toStdString();
            }
            const auto ratio = testing::Contrast::ratio;
            EXPECT_GE(ratio(icon.lid, icon.tray), 3) << "lid " << icon.lid.name().toStdString();
            EXPECT_GE(ratio(icon.base, icon.tray), 3) << "base " << icon.base.name().toStdString();
            EXPECT_GE(ratio(icon.lid, icon.base), 1.5)
                << icon.lid.name().toStdString() << " and " << icon.base.name().toStdString();
        }
    }
}

} // namespace
} // namespace quorvello
