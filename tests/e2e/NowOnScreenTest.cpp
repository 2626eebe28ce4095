// The Now tab as a person uses it, on the installed app set up and onboarded on an emulated machine: sleep switched
// off outside the app is offered back and switched on by "Turn On"; "Always" switches the machine's sleep off within
// a tick and offers "Sleep Now"; the timer menu's "For 30 min" stores the end of Always half an hour ahead; "Sleep
// Now" switches sleep back on and the machine sleeps. With the lid shut and the Mac too hot, the card and the quick
// menu say that it goes to sleep, without hours left.
#include "OnScreenApp.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "core/Text.h"
#include "engine/PanelFormat.h"
#include "platform/Config.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {
namespace {

using testing::eventually;
using NowOnScreen = testing::OnScreenApp;

void click(const testing::VirtualScreen& screen, const testing::VirtualScreen::Control& control)
{
    screen.click(control.rect.center().x(), control.rect.center().y());
}

TEST_F(NowOnScreen, AlwaysTheTimerAndSleepNowDriveTheMachinesSleepAndSleepSwitchedOffOutsideIsOfferedBack)
{
    const auto sleepOff = [&] { return installed.machine.state().sleepDisabled(); };

    // Someone switches sleep off with the machine's pmset through its sudo before the app starts.
    const auto outside = testing::runProgram({installed.machine.path("/usr/bin/sudo"), "-n",
                                              installed.machine.path("/usr/bin/pmset"), "-a", "disablesleep", "1"});
    ASSERT_EQ(outside.status, 0) << outside.err;
    ASSERT_TRUE(sleepOff());
    const auto app = installed.startActive();
    installed.post("busctl", testing::InstalledApp::request("open-now", "open"));

    const auto turnOn = screen.waitFor("push button", "Turn On");
    ASSERT_TRUE(turnOn) << "the notice offers sleep back";
    EXPECT_TRUE(
        screen.find("label", "Sleep was switched off outside Quorvello, so this Mac won't sleep with the lid shut."));
    testing::keepArtifact(screen.screenshot(), "e2e/now-sleep-off-outside");
    click(screen, *turnOn);
    EXPECT_TRUE(eventually([&] { return !sleepOff(); }));
    EXPECT_TRUE(eventually([&] { return !screen.find("push button", "Turn On"); }));

    const auto always = screen.waitFor("radio button", "Always");
    ASSERT_TRUE(always);
    click(screen, *always);
    EXPECT_TRUE(testing::InstalledApp::withinTicks(1, [&] { return sleepOff(); }))
        << "sleep switched off within a tick";
    const auto sleepNow = screen.waitFor("push button", "Sleep Now");
    ASSERT_TRUE(sleepNow);
    EXPECT_TRUE(screen.waitFor("label", "Keeps working"));
    testing::keepArtifact(screen.screenshot(), "e2e/now-always");

    // The menu opens under its button, the first item ("For 30 min") at its top; its items are not on the
    // accessibility bus, so the click goes where the first item shows.
    const auto timer = screen.waitFor("push button", "Set a Timer");
    ASSERT_TRUE(timer);
    click(screen, *timer);
    const QPoint thirty(timer->rect.left() + 40, timer->rect.bottom() + 12);
    // Its last items reach down past the popover, onto the screen's black.
    const QPoint lower(thirty.x(), timer->rect.bottom() + 150);
    EXPECT_TRUE(eventually([&] { return screen.screenshot().pixelColor(lower) != QColor(Qt::black); }));
    testing::keepArtifact(screen.screenshot(), "e2e/now-timer-menu");
    const auto chosenAt = std::chrono::system_clock::now();
    screen.click(thirty.x(), thirty.y());
    std::optional<double> until;
    EXPECT_TRUE(eventually([&] {
        const Json stored = Json::parse(testing::readText(Config::file()), nullptr, false);
        if (stored.is_object() && stored.contains("alwaysUntil") && stored["alwaysUntil"].is_number())
            until = stored["alwaysUntil"].get<double>();
        return until.has_value();
    }));
    ASSERT_TRUE(until);
    EXPECT_NEAR(*until, unixSeconds(chosenAt) + 1800, 30) << "half an hour ahead";
    EXPECT_TRUE(screen.waitFor("push button", "Change Timer"));
    EXPECT_TRUE(sleepOff());

    ASSERT_TRUE(screen.clickControl("push button", "Sleep Now"));
    EXPECT_TRUE(eventually([&] { return !sleepOff() && installed.machine.state().sleepState().asleep; }))
        << "sleep back on, and the machine asleep";
    testing::keepArtifact(screen.screenshot(), "e2e/now-after-sleep-now");
}

// The quick menu as the machine's Dock shows it: one line per item.
std::vector<std::string> quickMenu(const testing::InstalledApp& installed)
{
    const auto shown = installed.machine.control({"dock", "menu", std::string(Wire::bundleIdentifier)});
    std::vector<std::string> lines;
    for (const std::string_view line : Text::lines(shown.out))
        lines.emplace_back(line);
    return lines;
}

// A filler of the card whose name ends so: a figure, named by its value, unit and caption.
bool showsFigure(const testing::VirtualScreen& screen, const std::string& caption)
{
    return std::ranges::any_of(screen.shown(), [&](const auto& control) {
        return control.role == "filler" && control.name.ends_with(", " + caption);
    });
}

TEST_F(NowOnScreen, TooHotWithTheLidShutEveryViewSaysTheMacGoesToSleep)
{
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"set", "show_in_dock", "on"}).status, 0);
    ASSERT_EQ(installed.quorvello({"hold", "--for", "2h", "--reason", "build"}).status, 0);
    installed.control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return installed.machine.state().sleepDisabled(); })) << "held awake, lid shut";
    installed.post("busctl", testing::InstalledApp::request("open-now", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Now"));
    EXPECT_TRUE(screen.waitFor("label", "Keeps working"));
    EXPECT_TRUE(eventually([&] { return showsFigure(screen, "left, lid shut"); })) << "the hours it lasts";
    EXPECT_TRUE(eventually([&] { return quickMenu(installed).at(1).ends_with(" left closed (disabled)"); }))
        << ::testing::PrintToString(quickMenu(installed));
    testing::keepArtifact(screen.screenshot(), "e2e/now-closed-held");

    installed.control({"thermal", "critical"});
    EXPECT_TRUE(eventually([&] { return installed.machine.state().sleepState().asleep; })) << "the Mac sleeps";
    EXPECT_TRUE(screen.waitFor("label", "Going to sleep"));
    EXPECT_TRUE(screen.waitFor("label", "Too hot"));
    EXPECT_TRUE(eventually([&] { return !showsFigure(screen, "left, lid shut"); })) << "no hours beside it";
    const auto menu = quickMenu(installed);
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[0], "[ ] Too hot, going to sleep (disabled)");
    EXPECT_EQ(menu[1], "[ ] 80% (disabled)");
    testing::keepArtifact(screen.screenshot(), "e2e/now-too-hot-closed");
}

// The card's figure with that caption, as it reads: "2.3" of "2.3 h, left, lid shut"; empty when none shows.
std::string figureOf(const testing::VirtualScreen& screen, const std::string& caption)
{
    for (const auto& control : screen.shown())
        if (control.role == "filler" && control.name.ends_with(", " + caption))
            return control.name.substr(0, control.name.find(' '));
    return "";
}

TEST_F(NowOnScreen, TheCardAndTheQuickMenuTellOneFigureOfHoursLeftAndNoneBelowTheBatteryFloor)
{
    testing::ScopedEnv locale("LC_ALL", "C");
    const auto app = installed.startActive();
    ASSERT_EQ(installed.quorvello({"set", "show_in_dock", "on"}).status, 0);
    installed.post("busctl", testing::InstalledApp::request("open-now", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Now"));

    // The estimate moves with each tick's sample while the panel is open: the card and the menu are read until one
    // tick's figure shows in both.
    std::string card;
    std::vector<std::string> menu;
    EXPECT_TRUE(eventually([&] {
        card = figureOf(screen, "left, lid shut");
        menu = quickMenu(installed);
        return !card.empty() && menu.size() > 1
            && menu[1] == "[ ] 80% · " + PanelFormat::hm(std::stod(card)) + " left closed (disabled)";
    })) << card << " h on the card; " << ::testing::PrintToString(menu);
    testing::keepArtifact(screen.screenshot(), "e2e/now-hours-left");

    // 12 % under the floor of 15 %: no time is left above it.
    installed.control({"battery", "percent", "12"});
    EXPECT_TRUE(eventually([&] { return quickMenu(installed).at(1) == "[ ] 12% (disabled)"; }))
        << ::testing::PrintToString(quickMenu(installed));
    EXPECT_TRUE(screen.waitFor("filler", "12 %, battery"));
    EXPECT_EQ(figureOf(screen, "left, lid shut"), "") << "no hours on the card";
    testing::keepArtifact(screen.screenshot(), "e2e/now-below-floor");
}

} // namespace
} // namespace quorvello
