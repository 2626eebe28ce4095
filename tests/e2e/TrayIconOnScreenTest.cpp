// The status item as trays come and go, and the tray icon's ink as the tray behind it changes, measured from the
// screen's pixels under a real tray host on a virtual display: the item goes to the strip while no tray runs and into a
// tray that starts, however late, and once into the tray beside a watcher over the bus that never answers; a window
// over the tray while the icon changes state leaves the icon readable on the tray once it goes, at once and twice the
// scale; a tray host started again in a light colour after a dark one gets an icon that reads on it, each time; a tray
// that tells its icons a colour gets the icon in the last one told; on a mid-grey tray the three states stand apart; on
// a light and a dark translucent tray the icon, laid over the tray as a compositor lays it, reads; and in tint2's tray,
// light and dark, it stands out in each state.
#include "OnScreenApp.h"
#include "TrayHost.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/WatcherStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
const QColor magenta(Qt::magenta);

// Whether `holds` holds at every look, a tenth of a second apart, throughout `span` from now.
bool throughout(std::chrono::milliseconds span, const std::function<bool()>& holds)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        if (!holds())
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return holds();
}

// The screen's own background magenta, so that the tray stands out from it, and the machine's lid open, so that the
// icon shows its lid in every state.
class TrayIconOnScreen : public testing::OnScreenApp {
protected:
    void SetUp() override
    {
        OnScreenApp::SetUp();
        if (IsSkipped())
            return;
        screen.paintBackground(magenta);
        installed.control({"lid", "angle", "110"});
    }
};

// The icon in the box stands out from the tray by 3 to 1, its lid and its base each.
::testing::AssertionResult readsOnTheTray(const QImage& picture, const QRect& box)
{
    const testing::ShownIcon icon = testing::shownIcon(picture, box);
    const double lid = testing::Contrast::ratio(icon.lid, icon.tray);
    const double base = testing::Contrast::ratio(icon.base, icon.tray);
    if (icon.lid.isValid() && lid >= 3 && base >= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "lid " << icon.lid.name().toStdString() << " (" << lid << "), base "
                                         << icon.base.name().toStdString() << " (" << base << ") on "
                                         << icon.tray.name().toStdString();
}

// The icon in the tray's area: something shows there besides the tray's colour, and the strip is not over it.
bool inTheTray(const testing::VirtualScreen& screen, const testing::TrayHost& tray)
{
    const QImage picture = screen.screenshot();
    const QRect box = tray.area(picture, magenta);
    return !testing::stripShown(screen.display()) && box.width() > 4
        && testing::shownIcon(picture, box).base.isValid();
}

// Whether the app shows one icon, docked in the tray (`inTheTray`), and no strip; what was seen is put in `seen`.
bool dockedOnce(const std::string& display, const std::function<bool(const testing::AppWindow&)>& inTheTray,
                std::string& seen)
{
    const auto icons = testing::trayIcons(display);
    const bool strip = testing::stripShown(display);
    seen = std::to_string(icons.size()) + " icons, " + (strip ? "the strip" : "no strip");
    for (const testing::AppWindow& icon : icons)
        seen += inTheTray(icon) ? ", one in the tray" : ", one elsewhere";
    return icons.size() == 1 && inTheTray(icons.front()) && !strip;
}

// Under trayer, the icon in the tray. The tray ended: the strip shows, and still shows 8 s later. A tray started
// again: the icon is in it and the strip gone.
TEST_F(TrayIconOnScreen, WhileNoTrayRunsTheItemIsTheStripAndItGoesBackIntoATrayThatStarts)
{
    std::optional<testing::TrayHost> tray;
    tray.emplace(screen, "0xDCDAD5");
    const testing::InTray started = testing::startInTray(screen, installed);
    ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
    EXPECT_FALSE(testing::stripShown(screen.display()));

    tray.reset();
    EXPECT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip shows";
    std::this_thread::sleep_for(8s);
    EXPECT_TRUE(testing::stripShown(screen.display())) << "and stays";
    testing::keepArtifact(screen.screenshot(), "e2e/tray/gone");

    tray.emplace(screen, "0xDCDAD5");
    EXPECT_TRUE(eventually([&] { return inTheTray(screen, *tray); })) << "the icon in the tray, the strip gone";
    testing::keepArtifact(screen.screenshot(), "e2e/tray/back");
}

// The app started while no tray runs, as at a log-in where the panel comes up after the apps: the strip. A tray
// started 5 s later: the icon is in it and the strip gone.
TEST_F(TrayIconOnScreen, AnAppStartedBeforeTheTrayGoesIntoItOnceItStarts)
{
    const auto app = installed.startActive();
    ASSERT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip shows";
    std::this_thread::sleep_for(5s);
    const testing::TrayHost tray(screen, "0xDCDAD5");
    EXPECT_TRUE(eventually([&] { return inTheTray(screen, tray); })) << "the icon in the tray, the strip gone";
    testing::keepArtifact(screen.screenshot(), "e2e/tray/late");
}

// An X11 tray that takes the tray over while the icon is docked in another, as a panel started in another's place
// does: the icon moves into it, one icon, and no strip, and so it stays. The window docked was left, and the choice of
// tray called back from within that left two windows made for the new tray, one known to nobody, and the strip
// beside the docked icon.
TEST_F(TrayIconOnScreen, ATrayThatTakesTheTrayOverHasTheOneIconAndNoStripShows)
{
    const testing::TrayHost tray(screen, "0xDCDAD5");
    const testing::InTray started = testing::startInTray(screen, installed);
    ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
    const testing::ChildProcess over({testing::argbTray(), "202020", "28"});
    std::string seen;
    const auto onceInTheNewTray = [&] {
        const xcb_window_t manager = testing::trayManager(screen.display());
        return dockedOnce(
            screen.display(), [&](const testing::AppWindow& icon) { return icon.topLevel == manager; }, seen);
    };
    // The strip shows while the new tray takes the icon in, and a busy app may show it only once the tray has: the
    // icon counts as moved once that holds for a tick of the app's.
    EXPECT_TRUE(eventually([&] { return onceInTheNewTray() && testing::InstalledApp::holdsFor(1, onceInTheNewTray); }))
        << seen;
    EXPECT_TRUE(testing::InstalledApp::holdsFor(2, onceInTheNewTray)) << "and so it stays: " << seen;
    testing::keepArtifact(screen.screenshot(), "e2e/tray/taken-over");
}

// A watcher of the trays over the bus that owns its name and never answers a call, beside trayer, started before the
// app or while the icon is docked: the item asks the watcher whether it has a panel and, the question unanswered,
// offers itself to it; the icon is docked in trayer within 30 s, one icon and no strip, and so it stays. (While the
// question is open, 3 s at most, the icon is kept out of X11 trays.)
TEST_F(TrayIconOnScreen, BesideAWatcherThatNeverAnswersTheIconIsDockedInTheTrayOnce)
{
    const auto silentWatcher = [] {
        auto watcher = testing::WatcherStandIn::start(testing::WatcherStandIn::Mode::silent);
        EXPECT_TRUE(eventually([] { return testing::WatcherStandIn::steer("Unanswered").has_value(); }))
            << "the watcher runs";
        return watcher;
    };
    const auto offered = [] {
        const auto unanswered = testing::WatcherStandIn::steer("Unanswered");
        return unanswered && std::ranges::count(unanswered->at(0), "RegisterStatusNotifierItem") > 0;
    };
    for (const bool watcherFirst : {true, false}) {
        SCOPED_TRACE(watcherFirst ? "the watcher first" : "the icon docked first");
        const testing::TrayHost tray(screen, "0xDCDAD5");
        std::string seen;
        const auto docked = [&] {
            const QRect area = tray.area(screen.screenshot(), magenta);
            return dockedOnce(
                screen.display(), [&](const testing::AppWindow& icon) { return area.contains(icon.rect); }, seen);
        };
        std::unique_ptr<testing::ChildProcess> watcher;
        if (watcherFirst)
            watcher = silentWatcher();
        const auto app = installed.startActive();
        if (!watcherFirst) {
            ASSERT_TRUE(eventually(docked, 30s)) << seen;
            watcher = silentWatcher();
        }
        EXPECT_TRUE(eventually(offered, 30s)) << "the item is offered to the watcher";
        EXPECT_TRUE(eventually(docked, 30s)) << seen;
        EXPECT_TRUE(testing::InstalledApp::holdsFor(3, docked)) << "and so it stays: " << seen;
        testing::keepArtifact(screen.screenshot(),
                              std::string("e2e/tray/silent-watcher-") + (watcherFirst ? "before" : "after"));
    }
}

// A tray that takes the tray's selection and never takes the icon in, as a hung panel: the strip stays on the screen,
// whether the tray was there before the app or came after it. The strip hid as soon as the tray announced itself, and
// nothing of the app showed for as long as the tray ran.
TEST_F(TrayIconOnScreen, ATrayThatNeverTakesTheIconInLeavesTheStrip)
{
    for (const bool trayFirst : {true, false}) {
        SCOPED_TRACE(trayFirst ? "the tray first" : "the app first");
        std::optional<testing::TrayHost> tray;
        if (trayFirst)
            tray.emplace(screen, "0xDCDAD5", 24, testing::TrayHost::Kind::hung);
        const auto app = installed.startActive();
        ASSERT_TRUE(eventually([&] { return testing::stripShown(screen.display()); })) << "the strip shows";
        if (!trayFirst)
            tray.emplace(screen, "0xDCDAD5", 24, testing::TrayHost::Kind::hung);
        EXPECT_TRUE(throughout(5s, [&] { return testing::stripShown(screen.display()); }))
            << "and stays while the tray runs";
        testing::keepArtifact(screen.screenshot(), std::string("e2e/tray/hung-") + (trayFirst ? "before" : "after"));
    }
}

// A light tray covered by a plain dark window while the icon goes from watching to holding and back: once the
// window goes, the icon reads on the tray again, at once and at twice the scale.
TEST_F(TrayIconOnScreen, AWindowOverTheTrayWhileTheStateChangesLeavesTheIconReadableOnceItGoes)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(std::to_string(scale) + "x");
        const testing::ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
        const testing::TrayHost tray(screen, "0xDCDAD5", 24 * scale);
        const testing::InTray started = testing::startInTray(screen, installed, 24 * scale);
        ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
        ASSERT_EQ(installed.quorvello({"auto"}).status, 0);
        const QRect box = tray.area(screen.still(), magenta);
        ASSERT_TRUE(eventually([&] { return readsOnTheTray(screen.still(), box); })) << "the icon takes its ink";

        testing::Cover cover(screen.display(), QRect(0, 0, screen.still().width(), 60 * scale));
        ASSERT_TRUE(eventually([&] { return testing::Contrast::dominant(screen.screenshot(), box) == Qt::black; }))
            << "the window covers the tray";
        for (const bool holding : {true, false}) {
            ASSERT_EQ(installed.quorvello({holding ? "on" : "auto"}).status, 0);
            ASSERT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled() == holding; }));
            // A round trip through the app's loop, past the redraw of the icon.
            ASSERT_EQ(installed.quorvello({"status"}).status, 0);
        }
        cover.go();
        QImage picture;
        EXPECT_TRUE(eventually([&] {
            picture = screen.screenshot();
            return readsOnTheTray(picture, box);
        })) << readsOnTheTray(picture, box).message();
        testing::keepArtifact(picture.copy(box).scaled(box.size() * 8),
                              "e2e/tray/uncovered-" + std::to_string(scale) + "x");
    }
}

// Trayer started in a dark colour, then ended and started again in a light one, three times, as at a log-in where
// the app comes up before the panel has painted: each time the icon comes to read on the light tray.
TEST_F(TrayIconOnScreen, ATrayStartedAgainInALightColourAfterADarkOneGetsAnIconThatReadsOnIt)
{
    std::optional<testing::TrayHost> tray;
    tray.emplace(screen, "0x2B2B2D");
    const testing::InTray started = testing::startInTray(screen, installed);
    ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE(time);
        if (time > 1) {
            tray.reset();
            tray.emplace(screen, "0x2B2B2D");
        }
        QRect box;
        ASSERT_TRUE(eventually([&] {
            const QImage picture = screen.screenshot();
            box = tray->area(picture, magenta);
            return box.width() > 4 && readsOnTheTray(picture, box);
        })) << "the icon shows on the dark tray";
        tray.reset();
        tray.emplace(screen, "0xDCDAD5");
        QImage picture;
        EXPECT_TRUE(eventually([&] {
            picture = screen.screenshot();
            box = tray->area(picture, magenta);
            return box.width() > 4 && readsOnTheTray(picture, box);
        })) << readsOnTheTray(picture, box).message();
        testing::keepArtifact(picture.copy(box).scaled(box.size() * 8), "e2e/tray/light-again-" + std::to_string(time));
    }
}

// A light tray that tells its icons colours to draw in while the app runs: the icon comes to be drawn in the last one
// told that reads on the tray, its base that colour itself, else in black: a dark blue, then white; a dark blue 2.5 s
// after the tray started again; white and a dark blue half a second apart.
TEST_F(TrayIconOnScreen, TheIconIsDrawnInTheLastColourTheTrayTellsThatReadsOnIt)
{
    std::optional<testing::TrayHost> tray;
    tray.emplace(screen, "0xDCDAD5");
    const testing::InTray started = testing::startInTray(screen, installed);
    ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
    const QColor blue(0x0B, 0x3D, 0x91);
    const QColor white(Qt::white);
    QRect box = tray->area(screen.still(), magenta);
    // Drawn in the ink and not in the other: the base, drawn full, shows the ink itself (on a rim where the ink
    // stands out from the tray too little for the icon's three strengths), and nothing shows the other.
    const auto drawnIn = [&](const QColor& ink, const QColor& other) {
        std::map<QRgb, int> seen;
        const bool drawn = eventually([&] {
            const QImage picture = screen.screenshot().copy(box);
            seen.clear();
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    ++seen[picture.pixel(x, y)];
            return seen[ink.rgb()] >= 20 && seen[other.rgb()] == 0;
        });
        if (drawn)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << seen[ink.rgb()] << " pixels of " << ink.name().toStdString() << ", "
                                             << seen[other.rgb()] << " of " << other.name().toStdString();
    };
    ASSERT_TRUE(eventually([&] { return testing::shownIcon(screen.screenshot(), box).base == Qt::black; }));

    tray->tellColours(blue);
    EXPECT_TRUE(drawnIn(blue, Qt::black)) << "a dark blue";
    tray->tellColours(white);
    EXPECT_TRUE(drawnIn(Qt::black, blue)) << "white, which does not read on the tray";

    tray.reset();
    tray.emplace(screen, "0xDCDAD5");
    std::this_thread::sleep_for(2500ms);
    box = tray->area(screen.screenshot(), magenta);
    tray->tellColours(blue);
    EXPECT_TRUE(drawnIn(blue, Qt::black)) << "a dark blue told 2.5 s after the tray started again";

    tray->tellColours(white);
    std::this_thread::sleep_for(500ms);
    tray->tellColours(blue);
    EXPECT_TRUE(drawnIn(blue, Qt::black)) << "white, then a dark blue half a second later";
}

// A light tray that begins to tell its icons a colour to draw in while the app runs: the icon comes to be drawn in it,
// its base the told colour itself.
TEST_F(TrayIconOnScreen, ATrayThatBeginsToTellItsColoursGetsTheIconInThem)
{
    const testing::TrayHost tray(screen, "0xDCDAD5");
    const testing::InTray started = testing::startInTray(screen, installed);
    ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
    const QRect box = tray.area(screen.still(), magenta);
    ASSERT_TRUE(eventually([&] { return testing::shownIcon(screen.screenshot(), box).base == Qt::black; }));

    const QColor navy(0x1A, 0x3A, 0x8A);
    tray.tellColours(navy);
    QColor base;
    EXPECT_TRUE(eventually([&] {
        base = testing::shownIcon(screen.screenshot(), box).base;
        return base == navy;
    })) << base.name().toStdString();
    EXPECT_TRUE(readsOnTheTray(screen.still(), box));
}

// On a mid-grey tray, from which neither black nor white stands out by much, the icon with the lid open in each
// state: watching's lid stands apart from holding's and off's base from watching's by 1.5 to 1, and in each state the
// lid from the base. Each part's colour is what one state's picture shows where another's differs from it.
TEST_F(TrayIconOnScreen, OnAMidGreyTrayTheThreeStatesStandApart)
{
    const testing::TrayHost tray(screen, "0x808080");
    const testing::InTray started = testing::startInTray(screen, installed);
    ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
    const QRect box = started.icon.adjusted(-2, -2, 2, 2) & tray.area(screen.still(), magenta);
    std::map<std::string, QImage> shown;
    for (const auto& [state, mode] :
         {std::pair{"watching", "auto"}, std::pair{"holding", "on"}, std::pair{"off", "off"}}) {
        const QImage before = screen.still().copy(box);
        ASSERT_EQ(installed.quorvello({mode}).status, 0);
        ASSERT_TRUE(shown.empty() || eventually([&] { return screen.screenshot().copy(box) != before; }))
            << "the icon changes to " << state;
        shown[state] = screen.still().copy(box);
        testing::keepArtifact(shown[state].scaled(box.size() * 8), std::string("e2e/tray/mid-grey-") + state);
    }
    const auto part = [&](const std::string& in, const std::string& against) {
        return testing::Contrast::addedInk(shown[in], shown[against]);
    };
    const QColor watchingLid = part("watching", "holding");
    const QColor holdingLid = part("holding", "watching");
    const QColor offBase = part("off", "watching");
    const QColor base = part("watching", "off");
    struct Apart {
        const char* what;
        QColor one;
        QColor other;
    };
    for (const Apart& pair : {Apart{"watching's lid and holding's", watchingLid, holdingLid},
                              Apart{"off's base and watching's", offBase, base},
                              Apart{"watching's lid and its base", watchingLid, base},
                              Apart{"holding's lid and its base", holdingLid, base},
                              Apart{"off's lid and its base", watchingLid, offBase}})
        EXPECT_GE(testing::Contrast::ratio(pair.one, pair.other), 1.5)
            << pair.what << ": " << pair.one.name().toStdString() << " and " << pair.other.name().toStdString();
}

// Whether every pixel of the picture is the colour or on one side of it, darker or lighter, as the one ink of an icon
// on a tray is, and no rim of the other side shows: a tray that lays its icon's edges over itself as plain pixels
// darkens them a little, no more than 1.1 to 1.
bool onTheInksSide(const QImage& picture, const QColor& tray, bool dark)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if ((pixel.lightness() < tray.lightness()) != dark && testing::Contrast::ratio(pixel, tray) > 1.1)
                return false;
        }
    return true;
}

// In tint2's tray, shrunk to its icon, light and then started again dark, at once and twice the scale (its window no
// larger than the icon left nothing round the icon to read, so the icon took its rim, dark on the dark panel too; and
// tint2 draws its icons into itself taking their premultiplied pixels for plain colours and alphas, which made a light
// ink's fainter parts fainter still, watching's lid 1.2 to 1 on a dark panel): once docked, watching and then holding,
// the icon's strongest pixel stands out from the panel by 3 to 1, dark on the light panel and light on the dark one,
// with no rim; its lid stands out by 3 to 1 too, the lid and the base of each state stand apart as on trayer's tray (by
// 2.1 to 1 at the least there, in holding), and watching's lid from holding's by 1.5 to 1. Each state is judged once
// the app has drawn it; each scale's app starts watching, as the first state is judged with no other to tell it from.
TEST_F(TrayIconOnScreen, InTint2sTrayTheIconStandsOutOnTheLightAndTheDarkPanelInEachState)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(std::to_string(scale) + "x");
        const testing::ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
        const int height = 24 * scale;
        std::optional<testing::TrayHost> tray;
        tray.emplace(screen, "0xDCDAD5", height, testing::TrayHost::Kind::tint2);
        const testing::InTray started = testing::startInTray(screen, installed, height);
        ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
        for (const auto& [tint, darkInk] : {std::pair{"0xDCDAD5", true}, std::pair{"0x2B2B2D", false}}) {
            SCOPED_TRACE(tint);
            if (!darkInk) {
                ASSERT_EQ(installed.quorvello({"auto"}).status, 0);
                tray.reset();
                tray.emplace(screen, tint, height, testing::TrayHost::Kind::tint2);
            }
            const QColor panel = QColor::fromRgb(std::stoul(tint, nullptr, 16));
            std::map<std::string, testing::ShownIcon> parts;
            for (const auto& [state, mode] : {std::pair{"watching", "auto"}, std::pair{"holding", "on"}}) {
                SCOPED_TRACE(state);
                ASSERT_EQ(installed.quorvello({mode}).status, 0);
                QImage picture;
                QRect box;
                QColor strongest;
                // The lid and the base as they show once the state's lid is drawn: apart from the other state's.
                const auto standsOut = [&] {
                    picture = screen.screenshot();
                    box = tray->area(picture, magenta);
                    if (box.width() <= 4 || box.width() > 4 * height)
                        return false;
                    const testing::ShownIcon icon = testing::shownIcon(picture, box);
                    strongest = testing::Contrast::strongestOn(picture.copy(box), panel);
                    parts[state] = icon;
                    const auto& other = parts.find(state == std::string("watching") ? "holding" : "watching");
                    return icon.tray == panel && onTheInksSide(picture.copy(box), panel, darkInk)
                        && testing::Contrast::ratio(strongest, panel) >= 3
                        && (strongest.lightness() < panel.lightness()) == darkInk
                        && testing::Contrast::ratio(icon.lid, panel) >= 3
                        && testing::Contrast::ratio(icon.base, panel) >= 3
                        && testing::Contrast::ratio(icon.lid, icon.base) >= 2
                        && (other == parts.end() || testing::Contrast::ratio(icon.lid, other->second.lid) >= 1.5);
                };
                EXPECT_TRUE(eventually(standsOut))
                    << "strongest " << strongest.name().toStdString() << ", lid "
                    << parts[state].lid.name().toStdString() << ", base " << parts[state].base.name().toStdString()
                    << " on " << panel.name().toStdString() << " (read as " << parts[state].tray.name().toStdString()
                    << "), every pixel on the ink's side: " << onTheInksSide(picture.copy(box), panel, darkInk)
                    << ", the icon " << box.width() << " wide";
                testing::keepArtifact(picture.copy(box).scaled(box.size() * 8),
                                      std::string("e2e/tray/tint2-") + tint + "-" + state + "-" + std::to_string(scale)
                                          + "x");
            }
        }
        // The app of the next scale starts in the mode this one leaves, and its first state is judged on its own.
        ASSERT_EQ(installed.quorvello({"auto"}).status, 0);
    }
}

// On a translucent tray, light and dark, whose icons' windows have alpha: once the icon shows, its pixels laid over the
// tray's colour as a compositor lays them stand out from it by 3 to 1, dark on the light tray and light on the dark
// one.
TEST_F(TrayIconOnScreen, OnATranslucentTrayTheIconReadsOverTheTraysColour)
{
    for (const auto& [tint, dark] : {std::pair{"0xE8E8E8", true}, std::pair{"0x202020", false}}) {
        SCOPED_TRACE(tint);
        const QColor trayColour = QColor::fromRgb(std::stoul(tint, nullptr, 16));
        const testing::TrayHost tray(screen, tint, 28, testing::TrayHost::Kind::translucent);
        const testing::InTray started = testing::startInTray(screen, installed, 28);
        ASSERT_TRUE(started.icon.isValid()) << "the icon shows in the tray";
        QImage shown;
        QColor ink;
        EXPECT_TRUE(eventually([&] {
            shown = tray.composited();
            ink = testing::Contrast::strongestOn(shown, trayColour);
            return testing::Contrast::ratio(ink, trayColour) >= 3 && (ink.lightness() < trayColour.lightness()) == dark;
        })) << ink.name().toStdString() << " on " << trayColour.name().toStdString();
        testing::keepArtifact(shown.scaled(shown.size() * 8), std::string("e2e/tray/translucent-") + tint);
    }
}

} // namespace
} // namespace quorvello
