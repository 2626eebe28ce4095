// What a person sees of writes that fail, on the installed app set up and onboarded on an emulated machine and shown
// on a virtual screen. With config.json kept from being replaced (a folder stands where its temporary file goes),
// each control that changes a setting (the Now tab's mode picker, the lid tile's menu, the Apps tab's preset picker,
// the quick menu and the island's buttons) changes it at once and shows the warning where the person looks (on the
// island whole, on two lines), until a tick saves the settings once the folder is gone. With the state folder
// immutable, a hold is in force but sleep is not switched off, and the reply, the status, the quick menu's first
// line, the tooltip and the Now card say so alike.
#include "OnScreenApp.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "platform/StateFiles.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::InstalledApp;
using FailingWritesOnScreen = testing::OnScreenApp;

// The strip of the bare icon at the top right of the 1280-wide screen, and where the quick menu shows under it.
const QPoint strip(1265, 12);
const QPoint menuArea(1100, 200);
// A notch 200 wide and 32 tall at the screen's top centre, and a point that the island covers once it is open, on a
// background painted grey so that its black shows.
const QPoint inNotch(640, 16);
const QPoint inOpenIsland(455, 60);
const QColor background(96, 96, 96);

const std::string bundleId(Wire::bundleIdentifier);

void click(const testing::VirtualScreen& screen, const testing::VirtualScreen::Control& control)
{
    screen.click(control.rect.center().x(), control.rect.center().y());
}

// The quick menu opened with a right click on the strip, its item chosen with the keys: Down from the top passes
// over the greyed lines. The screen's background is painted.
void chooseFromQuickMenu(const testing::VirtualScreen& screen, int downs)
{
    screen.click(strip.x(), strip.y(), 3);
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(menuArea) != background; }));
    for (int n = 0; n < downs; ++n)
        screen.press("Down");
    screen.press("Return");
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(menuArea) == background; }));
}

class FailingWritesOnScreenApp : public FailingWritesOnScreen {
protected:
    Json status() const { return JsonText::parse(installed.quorvello({"status", "--json"}).out).value_or(Json()); }
    // The quick menu as the machine's Dock lists it, one line per item.
    std::vector<std::string> quickMenu() const
    {
        const auto listed = installed.machine.control({"dock", "menu", bundleId});
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = listed.out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(listed.out.substr(start, end - start));
        return lines;
    }
    // The tooltip of the strip, as the pointer coming to rest on it shows it. A busy app may take the pointer's
    // coming before the menu just closed has let it go; a hand that sees no tooltip moves off and comes back.
    bool tooltipReads(const std::string& text, const std::string& shot) const
    {
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            screen.movePointer(640, 600);
            // Onto it, then a step within it, as a hand comes to rest.
            screen.movePointer(strip.x() - 4, strip.y() + 2);
            screen.movePointer(strip.x(), strip.y());
            shown = eventually([&] { return screen.find("tool tip", text).has_value(); }, 15s);
        }
        testing::keepArtifact(screen.screenshot(), shot);
        screen.movePointer(640, 600);
        return shown;
    }
};

TEST_F(FailingWritesOnScreenApp, EachControlThatChangesASettingShowsTheWarningUntilTheSettingsAreSaved)
{
    ASSERT_EQ(installed.machine.control({"display", "notch", "1", "32", "540", "540"}).code, 0);
    const auto app = installed.startActive();
    screen.paintBackground(background);
    ASSERT_EQ(installed.quorvello({"set", "notch_island", "on"}).status, 0);
    ASSERT_EQ(installed.quorvello({"set", "show_in_dock", "on"}).status, 0);
    const fs::path inTheWay = StateFiles::file("config.json.tmp" + std::to_string(InstalledApp::activePid()));
    const std::string why = "Couldn't save the settings: " + inTheWay.string()
        + ": Is a directory. The change holds until Quorvello quits.";
    const auto saved = [&] {
        fs::remove(inTheWay);
        return eventually([&] { return !status().contains("save_warning"); });
    };
    // A click on a segment of a picker in the panel while config.json cannot be replaced.
    const auto pickUnsaved = [&](const std::string& segment) {
        const auto control = screen.waitFor("radio button", segment);
        ASSERT_TRUE(control) << segment;
        fs::create_directory(inTheWay);
        click(screen, *control);
        EXPECT_TRUE(screen.waitFor("label", why)) << "under the panel's header";
    };

    // The Now tab's mode picker.
    installed.post("busctl", InstalledApp::request("open-now", "open"));
    pickUnsaved("Off");
    EXPECT_EQ(status()["mode"], "off");
    testing::keepArtifact(screen.screenshot(), "e2e/unsaved-now-mode");
    ASSERT_TRUE(saved());
    EXPECT_TRUE(eventually([&] { return !screen.find("label", why); }));

    // The lid tile's menu, whose first item is Max Battery; its items are not on the accessibility bus.
    const auto lid = screen.waitFor("push button", "Lid shut");
    ASSERT_TRUE(lid);
    const QPoint first(lid->rect.left() + 40, lid->rect.bottom() + 12);
    const QImage before = screen.screenshot();
    fs::create_directory(inTheWay);
    click(screen, *lid);
    ASSERT_TRUE(eventually([&] { return screen.screenshot() != before; })) << "the menu shows";
    screen.click(first.x(), first.y());
    EXPECT_TRUE(screen.waitFor("label", why));
    EXPECT_EQ(status()["preset"], "longest");
    ASSERT_TRUE(saved());

    // The Apps tab's preset picker.
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    pickUnsaved("Full Speed");
    EXPECT_EQ(status()["preset"], "speed");
    testing::keepArtifact(screen.screenshot(), "e2e/unsaved-apps-preset");
    ASSERT_TRUE(saved());

    // The quick menu: Let It Sleep Now, Off, When Busy. The next menu says so under the status line, and so does
    // the tooltip. A click on the strip closes the popover first.
    screen.click(strip.x(), strip.y());
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(menuArea) == background; }));
    fs::create_directory(inTheWay);
    chooseFromQuickMenu(screen, 3);
    EXPECT_EQ(status()["mode"], "auto");
    const std::string line = status()["status"].get<std::string>();
    const auto menu = quickMenu();
    ASSERT_GE(menu.size(), 2U);
    EXPECT_EQ(menu[0], "[ ] " + line + " (disabled)");
    // The warning on lines of their own, as wide as the popover at most.
    std::string lines;
    const std::string greyed = " (disabled)";
    for (std::size_t i = 1; i < menu.size() && menu[i].ends_with(greyed) && lines.size() < why.size(); ++i) {
        const std::string part = menu[i].substr(4, menu[i].size() - 4 - greyed.size());
        // A line broken at a space leaves the space out; one broken in a word (a path, at a slash) keeps all of it.
        const bool atSpace = !lines.empty() && why.compare(lines.size(), part.size() + 1, " " + part) == 0;
        lines += (atSpace ? " " : "") + part;
    }
    EXPECT_EQ(lines, why);
    EXPECT_TRUE(tooltipReads("Quorvello · " + line + "\n" + why, "e2e/unsaved-tooltip"));
    ASSERT_TRUE(saved());

    // The island's buttons: the warning is its subtitle once Always is on.
    screen.movePointer(inNotch.x(), inNotch.y());
    ASSERT_TRUE(screen.waitFor("push button", "Always"));
    ASSERT_TRUE(eventually([&] { return screen.screenshot().pixelColor(inOpenIsland) == QColor(Qt::black); }))
        << "open";
    const auto always = screen.find("push button", "Always");
    ASSERT_TRUE(always);
    fs::create_directory(inTheWay);
    auto warned = screen.lookOutFor("label", why);
    click(screen, *always);
    // The pointer rests on the island, which keeps it open.
    screen.movePointer(640, 50);
    EXPECT_TRUE(warned.control()) << "on the island";
    // Whole, on two lines under the one-line title: the second line's white shows on the island's black.
    const auto warning = screen.atRest("label", why);
    ASSERT_TRUE(warning);
    const auto shown = screen.shown();
    const auto title = std::ranges::find_if(shown, [&](const auto& control) {
        return control.role == "label" && control.rect.left() == warning->rect.left()
            && control.rect.bottom() < warning->rect.top() && control.rect.bottom() > warning->rect.top() - 8;
    });
    ASSERT_NE(title, shown.end()) << "the title above it";
    EXPECT_GT(warning->rect.height(), title->rect.height());
    const QImage shot = screen.screenshot();
    const QRect secondLine = warning->rect.adjusted(0, warning->rect.height() / 2, 0, 0);
    int white = 0;
    for (int y = secondLine.top(); y <= secondLine.bottom(); ++y)
        for (int x = secondLine.left(); x <= secondLine.right(); ++x)
            white += shot.pixelColor(x, y).lightness() > 128;
    EXPECT_GT(white, 0) << "the second line is drawn";
    testing::keepArtifact(shot, "e2e/unsaved-island");
    EXPECT_EQ(status()["mode"], "on");
    EXPECT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled(); }));
    screen.movePointer(640, 600);
    ASSERT_TRUE(saved());
}

TEST_F(FailingWritesOnScreenApp, SleepNotSwitchedOffIsToldAlikeByTheReplyTheStatusTheMenuTheTooltipAndTheCard)
{
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"set", "show_in_dock", "on"}).status, 0);
    testing::ImmutableFolder folder(StateFiles::dir());
    if (!folder.set())
        GTEST_SKIP() << "needs a file system that keeps the immutable flag";
    const std::string line = "Quorvello couldn't write to its folder, sleeps when closed";

    const auto hold = installed.quorvello({"hold", "--reason", "Build"});
    EXPECT_EQ(hold.status, 0) << hold.err;
    EXPECT_TRUE(hold.out.starts_with(line + "\n")) << hold.out;
    EXPECT_EQ(status()["status"], line);
    const auto menu = quickMenu();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], "[ ] " + line + " (disabled)");
    EXPECT_TRUE(tooltipReads("Quorvello · " + line, "e2e/hold-not-switched-tooltip"));
    installed.post("busctl", InstalledApp::request("open-now", "open"));
    EXPECT_TRUE(screen.waitFor("label", "Quorvello couldn't write to its folder")) << "the Now card";
    testing::keepArtifact(screen.screenshot(), "e2e/hold-not-switched");
    EXPECT_FALSE(installed.machine.state().sleepDisabled());

    folder.clear();
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return installed.machine.state().sleepDisabled(); }));
    EXPECT_EQ(status()["status"], "Build · stays awake closed");
}

} // namespace
} // namespace quorvello
