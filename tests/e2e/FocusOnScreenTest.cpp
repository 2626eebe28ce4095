// The keyboard through the popover of the installed app on a virtual screen, with a hold so that the Now tab shows
// its actions row: Tab walks the panel in the order of the screen (the header, the mode, the tiles, then the actions
// below them; the mode picker once, at the chosen mode) and the settings page from its Back button through its tabs
// and into its pages, and at every stop the control with the focus shows a ring two pixels wide that stands out from
// what it covers by 3 to 1, measured from the screen's pixels, pop-up buttons and text fields included; Escape
// leaves the settings page, and on the panel closes the popover.
#include "OnScreenApp.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::VirtualScreen;
using FocusOnScreen = testing::OnScreenApp;

constexpr double ringContrast = 3;
constexpr int ringWidth = 2;
// A ring may lie this far outside the control's own rectangle (a switch's goes around its track).
constexpr int ringReach = 4;

// Where a control's ring may be.
QRect ringBox(const VirtualScreen::Shown& control)
{
    return control.rect.adjusted(-ringReach, -ringReach, ringReach, ringReach);
}

// A stop of the walk: the control that had the focus, and the screen with its ring.
struct Stop {
    VirtualScreen::Shown control;
    QImage picture;
};

// The ring of a stop: the pixels around the control that change once the focus moved on. Its colour is the one most
// of them have with the ring, and it stands out from what those pixels show without it.
void checkRing(const Stop& stop, const QImage& after, const std::string& where)
{
    const QRect box = ringBox(stop.control) & after.rect();
    std::map<QRgb, int> ringColours;
    std::vector<QPoint> changed;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (stop.picture.pixel(x, y) != after.pixel(x, y)) {
                ++ringColours[stop.picture.pixel(x, y)];
                changed.emplace_back(x, y);
            }
    ASSERT_FALSE(changed.empty()) << where << ": no ring around " << stop.control.role << " \""
                                  << stop.control.name << "\"";
    const QRgb ring = std::ranges::max_element(ringColours, {}, [](const auto& entry) { return entry.second; })->first;
    std::map<QRgb, int> under;
    for (const QPoint& at : changed)
        if (stop.picture.pixel(at) == ring)
            ++under[after.pixel(at)];
    const QRgb covered = std::ranges::max_element(under, {}, [](const auto& entry) { return entry.second; })->first;
    EXPECT_GE(testing::Contrast::ratio(QColor::fromRgb(ring), QColor::fromRgb(covered)), ringContrast)
        << where << ": the ring of " << stop.control.role << " \"" << stop.control.name << "\", "
        << QColor::fromRgb(ring).name().toStdString() << " over " << QColor::fromRgb(covered).name().toStdString();
    // Its width, across its top side, which is straight over the control's middle: from the first pixel that
    // changed, those of its colour.
    const int middle = stop.control.rect.center().x();
    int y = box.top();
    while (y <= box.bottom() && stop.picture.pixel(middle, y) == after.pixel(middle, y))
        ++y;
    int width = 0;
    for (; y <= box.bottom() && stop.picture.pixel(middle, y) == ring; ++y)
        ++width;
    EXPECT_EQ(width, ringWidth) << where << ": the ring of " << stop.control.role << " \"" << stop.control.name
                                << "\"";
}

// The screen once the focus moved to a control, from one that showed its ring (none where the focus started, which
// shows none): once what shows round each differs from what showed before the key (the one's ring gone, the other's
// drawn), however late a busy app draws it; as it is after a minute.
QImage redrawnRound(const VirtualScreen& screen, const QImage& before, const std::optional<VirtualScreen::Shown>& from,
                    const VirtualScreen::Shown& to)
{
    QImage picture;
    eventually([&] {
        picture = screen.still();
        const auto changed = [&](const VirtualScreen::Shown& control) {
            const QRect box = ringBox(control) & picture.rect();
            return picture.copy(box) != before.copy(box);
        };
        return changed(to) && (!from || changed(*from));
    });
    return picture;
}

// Presses Tab `stops` times from where the focus is and checks the ring of each stop; returns the stops.
std::vector<VirtualScreen::Shown> walk(const VirtualScreen& screen, int stops, const std::string& where)
{
    std::vector<Stop> taken;
    std::optional<VirtualScreen::Shown> from = screen.focused();
    QImage before = screen.still();
    for (int press = 0; press < stops; ++press) {
        const auto control = screen.moveFocus("Tab", from);
        if (!control) {
            ADD_FAILURE() << where << ": Tab number " << press + 1 << " gave no control the focus";
            break;
        }
        const QImage picture =
            redrawnRound(screen, before, taken.empty() ? std::nullopt : from, *control);
        testing::keepArtifact(picture, "e2e/focus/" + where + "-" + std::to_string(press + 1));
        if (!taken.empty())
            checkRing(taken.back(), picture, where);
        taken.push_back({*control, picture});
        from = control;
        before = picture;
    }
    // The last stop's ring, against the screen once the focus left it.
    if (!taken.empty()) {
        const auto back = screen.moveFocus("shift+Tab", from);
        checkRing(taken.back(), back ? redrawnRound(screen, before, from, *back) : screen.still(), where);
    }
    std::vector<VirtualScreen::Shown> controls;
    for (const Stop& stop : taken)
        controls.push_back(stop.control);
    return controls;
}

std::ptrdiff_t indexOf(const std::vector<VirtualScreen::Shown>& stops, const std::string& name)
{
    const auto found = std::ranges::find(stops, name, &VirtualScreen::Shown::name);
    return found == stops.end() ? -1 : found - stops.begin();
}

TEST_F(FocusOnScreen, TabWalksThePanelAndTheSettingsInTheOrderOfTheScreenShowingARingAtEachStop)
{
    screen.paintBackground(QColor(Qt::magenta));
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"hold", "--for", "2h", "--reason", "build"}).status, 0);
    for (const std::string look : {"system", "dark"}) {
        SCOPED_TRACE(look);
        ASSERT_EQ(installed.quorvello({"set", "appearance", look}).status, 0);
        installed.post("busctl", testing::InstalledApp::request("open-" + look, "open"));
        ASSERT_TRUE(screen.clickControl("push button", "Now"));
        ASSERT_TRUE(screen.waitFor("push button", "Sleep Now"));

        // Wherever the focus starts: Apps, the gear, the chosen mode, the tiles, then the actions under them.
        const auto panel = walk(screen, 8, look + "-panel");
        std::vector<std::ptrdiff_t> order;
        for (const std::string name : {"Apps", "Settings", "Approve all", "Phone", "Lid shut", "Sleep Now"})
            order.push_back(indexOf(panel, name));
        EXPECT_TRUE(std::ranges::none_of(order, [](std::ptrdiff_t at) { return at < 0; }));
        EXPECT_TRUE(std::ranges::is_sorted(order)) << "in the order of the screen";
        // The mode picker is one stop, at the chosen mode.
        const auto mode = std::ranges::find(panel, std::string("radio button"), &VirtualScreen::Shown::role);
        ASSERT_NE(mode, panel.end()) << "the mode";
        EXPECT_TRUE(mode->checked) << mode->name;
        EXPECT_EQ(std::ranges::count(panel, std::string("radio button"), &VirtualScreen::Shown::role), 1);
        EXPECT_GT(mode - panel.begin(), order[1]);
        EXPECT_LT(mode - panel.begin(), order[2]);

        installed.post("busctl", testing::InstalledApp::request("settings-" + look, "settings"));
        ASSERT_TRUE(screen.choose("page tab", "Phone"));
        // From Back, where the focus starts: Quit, the five tabs, and on into the page, to its text field.
        const auto settings = walk(screen, 11, look + "-settings");
        std::vector<std::ptrdiff_t> header;
        for (const std::string name : {"Quit Quorvello", "Phone", "Lid", "Sleep", "Agents", "General"})
            header.push_back(indexOf(settings, name));
        EXPECT_TRUE(std::ranges::none_of(header, [](std::ptrdiff_t at) { return at < 0; }));
        EXPECT_TRUE(std::ranges::is_sorted(header)) << "in the order of the screen";
        EXPECT_GE(indexOf(settings, "ntfy topic"), 0) << "the text field";
        // The General page's pop-up buttons ring as every other control does.
        ASSERT_TRUE(screen.choose("page tab", "General"));
        const auto general = walk(screen, 14, look + "-general");
        EXPECT_EQ(std::ranges::count(general, std::string("combo box"), &VirtualScreen::Shown::role), 2);

        // Escape leaves the settings page, then closes the popover.
        const auto back = screen.find("push button", "Settings");
        ASSERT_TRUE(back);
        const QPoint inside = back->rect.center();
        screen.press("Escape");
        ASSERT_TRUE(screen.waitFor("push button", "Apps"));
        screen.press("Escape");
        EXPECT_TRUE(eventually([&] { return screen.screenshot().pixelColor(inside) == QColor(Qt::magenta); }))
            << "the popover closes";
    }
}

} // namespace
} // namespace quorvello
