// Every tab of the panel and every page of the settings, in the system appearance (a bare X server gives no palette
// and states no preference: the app's own light one), the light and the dark appearance, on the installed app
// set up and onboarded on an emulated machine with a hold, two apps at work and a lid-closed session behind it: every
// text the accessibility tree shows stands out from what it is drawn on, as measured from the screen's pixels, by
// 4.5 to 1 at least, and by 3 to 1 the chosen segment of each picker from its track and, on or off, the knob of each
// switch from its track and the track from its row; the recent session's row shows its date, its agent and its whole
// summary; titles that fit beside their controls keep to one line; a page that scrolls is as wide as one that does
// not; the back button shows a focus ring only once the keyboard moved the focus, around its title and not through
// it, and no longer after a click.
#include "OnScreenApp.h"

#include "platform/Stats.h"
#include "support/Artifacts.h"
#include "support/PortalStandIn.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::VirtualScreen;
using AppearanceOnScreen = testing::OnScreenApp;

constexpr double bodyText = 4.5;
constexpr double chosenSegment = 3;
constexpr double switchPart = 3;
// What shows text of its own; a filler is a figure of the Now tab, or a window, which holds texts.
const std::set<std::string> textRoles{"label",     "push button", "radio button", "page tab",
                                      "combo box", "text",        "filler"};
const char* const summary = "2 h 5 min closed · used 12% · then slept";
// What no window covers, so that a text drawn on it would show.
const QColor screenBackground(Qt::magenta);

// Checks the parts of an enabled switch whose row shows wholly, not cut by the edge of its page: the knob, what stands
// out most from the colour most of the switch has, against its track, and the track against the row beside it. Gives
// whether it checked them.
bool checkSwitch(const QImage& picture, const VirtualScreen::Shown& control, const std::string& view)
{
    const QRect& box = control.rect;
    const QColor row = testing::Contrast::dominant(picture, QRect(box.left() - 7, box.top(), 4, box.height()));
    const auto lineOf = [&](int y) {
        return testing::Contrast::dominant(picture, QRect(box.left(), y, box.width(), 1));
    };
    if (!control.enabled || lineOf(box.top() - 3) != row || lineOf(box.bottom() + 3) != row)
        return false;
    const auto parts = testing::Contrast::read(picture, box);
    const std::string what = view + ": \"" + control.name + "\" " + (control.checked ? "on, " : "off, ");
    EXPECT_GE(parts.ratio, switchPart) << what << "knob " << parts.ink.name().toStdString() << " on track "
                                       << parts.background.name().toStdString();
    EXPECT_GE(testing::Contrast::ratio(parts.background, row), switchPart)
        << what << "track " << parts.background.name().toStdString() << " on row " << row.name().toStdString();
    return true;
}

// Keeps what the screen shows as `view` and checks every enabled text on it, the chosen segment of each picker
// against another segment of its row, and each switch; the states of the switches checked go to `switches`.
std::vector<VirtualScreen::Shown> checkReadable(const VirtualScreen& screen, const std::string& view,
                                                std::set<bool>* switches = nullptr)
{
    const QImage picture = screen.still();
    testing::keepArtifact(picture, "e2e/appearance/" + view);
    const std::vector<VirtualScreen::Shown> shown = screen.shown();
    for (const VirtualScreen::Shown& control : shown) {
        if (control.role == "check box" && checkSwitch(picture, control, view) && switches)
            switches->insert(control.checked);
        if (!textRoles.contains(control.role) || !control.enabled)
            continue;
        // A text scrolled out of its page shows nowhere: its box is the screen's own background.
        if (testing::Contrast::dominant(picture, control.rect) == screenBackground)
            continue;
        const auto reading = testing::Contrast::read(picture, control.rect);
        EXPECT_GE(reading.ratio, bodyText)
            << view << ": " << control.role << " \"" << control.name << "\", " << reading.ink.name().toStdString()
            << " on " << reading.background.name().toStdString();
        if (control.role != "radio button" || !control.checked)
            continue;
        const auto other = std::ranges::find_if(shown, [&](const VirtualScreen::Shown& segment) {
            return segment.role == "radio button" && !segment.checked && segment.rect.y() == control.rect.y();
        });
        EXPECT_NE(other, shown.end()) << view << ": the row of " << control.name;
        if (other == shown.end())
            continue;
        const QColor face = testing::Contrast::dominant(picture, control.rect);
        const QColor track = testing::Contrast::dominant(picture, other->rect);
        EXPECT_GE(testing::Contrast::ratio(face, track), chosenSegment)
            << view << ": \"" << control.name << "\" " << face.name().toStdString() << " in "
            << track.name().toStdString();
    }
    return shown;
}

bool isBluish(const QColor& c)
{
    return c.blue() > c.red() + 40 && c.blue() > c.green() + 20;
}

// Pixels of the accent's hue in the box: a focus ring's.
std::vector<QPoint> bluish(const QImage& picture, const QRect& box)
{
    std::vector<QPoint> found;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (isBluish(picture.pixelColor(x, y)))
                found.emplace_back(x, y);
    return found;
}

// The bounds of what the box shows in the text's grey: its symbol and its title.
QRect label(const QImage& picture, const QRect& box)
{
    const QColor background = testing::Contrast::dominant(picture, box);
    QRect bounds;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (const QColor c = picture.pixelColor(x, y);
                !isBluish(c) && testing::Contrast::ratio(c, background) >= bodyText)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

void checkFocusRing(const VirtualScreen& screen)
{
    // The focus sits on the back button, the first of the page: Tab moves on, Shift+Tab comes back.
    const auto back = screen.focused();
    ASSERT_TRUE(back && back->name == "Settings");
    EXPECT_TRUE(bluish(screen.still(), back->rect).empty()) << "no ring before the keyboard is used";
    const auto next = screen.moveFocus("Tab", back);
    ASSERT_TRUE(next);
    const auto returned = screen.moveFocus("shift+Tab", next);
    ASSERT_TRUE(returned && returned->name == "Settings");
    const QImage ringed = screen.still();
    testing::keepArtifact(ringed.copy(back->rect).scaled(back->rect.size() * 8), "e2e/appearance/back-button-focused");
    const auto ring = bluish(ringed, back->rect);
    EXPECT_FALSE(ring.empty()) << "a ring once the keyboard brought the focus";
    const QRect title = label(ringed, back->rect);
    EXPECT_TRUE(std::ranges::none_of(ring, [&](const QPoint& at) { return title.contains(at); }))
        << "the ring goes around the title, " << title.x() << "," << title.y() << " " << title.width() << "x"
        << title.height() << " in " << back->rect.x() << "," << back->rect.y() << " " << back->rect.width() << "x"
        << back->rect.height();
    ASSERT_TRUE(screen.choose("page tab", "Phone"));
    EXPECT_TRUE(eventually([&] { return bluish(screen.screenshot(), back->rect).empty(); })) << "a click ends it";
}

// How light the popover's window is around its tab buttons, as the screen shows it now.
struct PopoverLightness {
    const VirtualScreen& screen;
    QRect around;

    int operator()() const { return testing::Contrast::dominant(screen.screenshot(), around).lightness(); }
    bool dark() const { return (*this)() < 80; }
    bool light() const { return (*this)() > 200; }
};

TEST_F(AppearanceOnScreen, EveryTabAndSettingsPageReadsInTheSystemTheLightAndTheDarkAppearance)
{
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    SavingsStats stats;
    stats.sessions.push_back({.date = std::chrono::system_clock::now() - 5min,
                              .closedMinutes = 125,
                              .sleptMinutes = 30,
                              .startPercent = 80,
                              .endPercent = 68,
                              .agent = "Claude Code"});
    stats.save();
    // Windows stand out from the screen's own black, and the dark appearance's from a grey.
    screen.paintBackground(screenBackground);
    installed.control({"energy", "watts-per-core", "4"});
    testing::Launched launched;
    installed.openApp("/usr/bin/yes", "Burner", launched);
    installed.openApp(testing::busyProgram(), "Worker", launched);
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"hold", "--for", "2h", "--reason", "build"}).status, 0);

    for (const std::string look : {"system", "light", "dark"}) {
        SCOPED_TRACE(look);
        ASSERT_EQ(installed.quorvello({"set", "appearance", look}).status, 0);
        installed.post("busctl", testing::InstalledApp::request("open-" + look, "open"));
        // The popover opens on the tab it showed last; the mode shows on the Now tab alone.
        ASSERT_TRUE(screen.clickControl("push button", "Now"));
        ASSERT_TRUE(screen.waitFor("radio button", "When Busy"));
        checkReadable(screen, look + "-now");
        ASSERT_TRUE(screen.clickControl("push button", "Apps"));
        ASSERT_TRUE(screen.waitFor("label", "Burner"));
        checkReadable(screen, look + "-apps");

        installed.post("busctl", testing::InstalledApp::request("settings-" + look, "settings"));
        ASSERT_TRUE(screen.waitFor("page tab", "General"));
        if (look == "system")
            checkFocusRing(screen);
        // The right ends of the pages' first switches: a page that scrolls (General's, taller than the popover)
        // is as wide as one that does not.
        std::set<int> switchesEnd;
        std::set<bool> switchStates;
        for (const std::string page : {"Phone", "Lid", "Sleep", "Agents", "General"}) {
            ASSERT_TRUE(screen.choose("page tab", page));
            const auto shown = checkReadable(screen, look + "-" + page, &switchStates);
            const auto firstSwitch = std::ranges::find(shown, std::string("check box"), &VirtualScreen::Shown::role);
            ASSERT_NE(firstSwitch, shown.end());
            switchesEnd.insert(firstSwitch->rect.right());
            // Titles that fit beside their controls keep to one line: less than half as high again as a title that
            // surely does (a row may give a line more height than its text's).
            const auto height = [&](const std::string& name) {
                const auto found = std::ranges::find_if(shown, [&](const VirtualScreen::Shown& control) {
                    return control.role == "label" && control.name == name;
                });
                return found == shown.end() ? 0 : found->rect.height();
            };
            const auto oneLine = [&](const std::string& title, const std::string& surely) {
                EXPECT_GT(height(title), 0) << title;
                EXPECT_LT(2 * height(title), 3 * height(surely)) << title;
            };
            if (page == "Agents")
                oneLine("macOS permission prompts", "Claude Code");
            if (page != "General")
                continue;
            oneLine("Menu bar shows", "Open at login");
            // The session's date and agent on one line, whole, its summary under it.
            const auto when = std::ranges::find_if(shown, [](const VirtualScreen::Shown& control) {
                return control.role == "label" && control.name.ends_with(" · Claude Code");
            });
            ASSERT_NE(when, shown.end());
            EXPECT_EQ(when->text, when->name) << "not cut short";
            EXPECT_TRUE(screen.find("label", summary));
        }
        EXPECT_EQ(switchesEnd.size(), 1U) << "every page as wide as the others";
        EXPECT_EQ(switchStates, (std::set<bool>{false, true})) << "switches off and on measured";
        screen.press("Escape");
    }
}

// A desktop that gives no palette but prefers a dark look, through its portal (the desktop portal and its GTK
// backend reading the desktop's settings, here dconf's): the system appearance is the app's dark one, its texts
// reading as in the dark appearance.
TEST_F(AppearanceOnScreen, TheSystemAppearanceFollowsTheDesktopsDarkPreference)
{
    const auto run = [](std::vector<std::string> command) { return testing::runProgram(command); };
    // The portal's backend, started by the bus, draws on this screen.
    ASSERT_EQ(run({"/usr/bin/dbus-update-activation-environment", "DISPLAY=" + screen.display()}).status, 0);
    ASSERT_EQ(run({"/usr/bin/dconf", "write", "/org/gnome/desktop/interface/color-scheme", "'prefer-dark'"}).status,
              0);
    // The desktop runs its portal: asking starts it, and it says dark (1).
    const auto asked = run({"/usr/bin/busctl", "--user", "--timeout=30", "call", "org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read", "ss",
                            "org.freedesktop.appearance", "color-scheme"});
    ASSERT_EQ(asked.out, "v v u 1\n") << asked.err;

    screen.paintBackground(QColor(Qt::magenta));
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-system", "open"));
    const auto now = screen.waitFor("push button", "Now");
    ASSERT_TRUE(now);
    ASSERT_TRUE(screen.clickControl("push button", "Now"));
    checkReadable(screen, "system-dark-now");
    const QColor window = testing::Contrast::dominant(screen.still(), now->rect.adjusted(-40, -8, 40, 8));
    EXPECT_LT(window.lightness(), 80) << window.name().toStdString();
}

// A desktop portal that is slow to answer and then changes its colour scheme as the app runs (a stand-in on the app's
// bus, steered by the test): the system appearance waits for nothing, takes the answer when it comes, and follows
// each change the portal announces.
TEST_F(AppearanceOnScreen, TheSystemAppearanceFollowsThePortalsChangesWithoutWaitingForIt)
{
    const auto portal = testing::PortalStandIn::saying("1");
    // From now on the portal keeps its answer, dark (1), until released.
    ASSERT_TRUE(eventually([&] { return testing::PortalStandIn::steer("Hold"); }, 30s)) << "the portal runs";

    screen.paintBackground(QColor(Qt::magenta));
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-system", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    ASSERT_TRUE(screen.waitFor("label", "Keeps the Mac awake")) << "the popover answers while the portal is silent";
    const auto tabs = screen.atRest("push button", "Now");
    ASSERT_TRUE(tabs);
    const PopoverLightness popover{screen, tabs->rect.adjusted(-40, -8, 40, 8)};
    const auto dark = [&] { return popover.dark(); };
    const auto light = [&] { return popover.light(); };
    EXPECT_TRUE(light()) << "light until the desktop says otherwise";
    testing::keepArtifact(screen.still(), "e2e/appearance/portal-silent");

    ASSERT_TRUE(testing::PortalStandIn::steer("Release"));
    EXPECT_TRUE(eventually(dark)) << "dark once the portal answered";
    testing::keepArtifact(screen.still(), "e2e/appearance/portal-answered-dark");
    ASSERT_TRUE(testing::PortalStandIn::steer("Set", {"u", "2"}));
    EXPECT_TRUE(eventually(light)) << "light when the desktop turned light";
    ASSERT_TRUE(testing::PortalStandIn::steer("Set", {"u", "1"}));
    EXPECT_TRUE(eventually(dark)) << "dark again";
    testing::keepArtifact(screen.still(), "e2e/appearance/portal-turned-dark");
}

// A desktop portal that starts after the app (on demand, or after a program that starts at login), saying dark: the
// system appearance turns dark within a second of its start, and a notice whose value names no scheme leaves it so.
TEST_F(AppearanceOnScreen, TheSystemAppearanceFollowsAPortalThatStartsAfterTheAppAndPassesOverANoticeOfNoScheme)
{
    screen.paintBackground(QColor(Qt::magenta));
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-system", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    ASSERT_TRUE(screen.waitFor("label", "Keeps the Mac awake"));
    const auto tabs = screen.atRest("push button", "Now");
    ASSERT_TRUE(tabs);
    const PopoverLightness popover{screen, tabs->rect.adjusted(-40, -8, 40, 8)};
    EXPECT_TRUE(popover.light()) << "light while no portal runs";

    const auto portal = testing::PortalStandIn::saying("1");
    ASSERT_TRUE(eventually([] { return testing::PortalStandIn::steer("Release"); }, 30s)) << "the portal runs";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return popover.dark(); })) << "dark once the portal runs";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(took, 1s) << took.count() << " ms";
    testing::keepArtifact(screen.still(), "e2e/appearance/portal-started-late-dark");

    ASSERT_TRUE(testing::PortalStandIn::steer("Announce", {"v", "s", "light"}));
    EXPECT_FALSE(eventually([&] { return !popover.dark(); }, 1s)) << "a notice of no scheme changes nothing";
}

} // namespace
} // namespace quorvello
