// The panel on a small screen (1024 x 600), on the installed app set up and onboarded on an emulated machine, with
// fourteen holds of long reasons and "Approve everything" on: the names that must keep to one line are cut short
// with "…" where they are cut, and assistive technology reads them whole; the panel, taller than the popover may be
// there, scrolls, and opens at its top again after it was scrolled down.
#include "OnScreenApp.h"

#include "support/Artifacts.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::eventually;

class SmallScreenOnScreen : public testing::OnScreenApp {
protected:
    SmallScreenOnScreen() : OnScreenApp(QSize(1024, 600)) {}
};

// The strip of the bare icon at the top right of the screen; the popover hangs under it.
const QPoint strip(1009, 12);

TEST_F(SmallScreenOnScreen, OneLineNamesAreCutShortWithAnEllipsisAndTheTallPanelOpensAtItsTop)
{
    const auto app = installed.startActive();
    std::vector<std::string> reasons;
    for (int i = 1; i <= 14; ++i) {
        reasons.push_back("Nightly run " + std::to_string(i) + " of the suite whose report explains what went wrong");
        const auto hold = installed.quorvello({"hold", "--for", "2h", "--reason", reasons.back()});
        ASSERT_EQ(hold.status, 0) << hold.err;
    }
    installed.post("busctl", testing::InstalledApp::request("open-now", "open"));
    ASSERT_TRUE(screen.clickControl("push button", "Now"));
    ASSERT_TRUE(screen.clickControl("push button", "Approve all"));
    ASSERT_TRUE(screen.clickControl("push button", "Turn On"));
    ASSERT_TRUE(screen.clickControl("push button", "Apps"));
    const std::string approve = "Agents don't ask before acting";
    ASSERT_TRUE(screen.waitFor("label", approve));
    ASSERT_TRUE(screen.waitFor("label", reasons.back()));
    testing::keepArtifact(screen.screenshot(), "e2e/small-screen-apps");

    // Each name is whole on the accessibility bus; what shows of it is the name, or its start and "…".
    const auto shown = screen.shown();
    for (const std::string& name : [&] {
             auto names = reasons;
             names.push_back(approve);
             return names;
         }()) {
        SCOPED_TRACE(name);
        const auto label = std::ranges::find_if(
            shown, [&](const auto& control) { return control.role == "label" && control.name == name; });
        ASSERT_NE(label, shown.end());
        const std::string cut = "…";
        const bool whole = label->text == name;
        const bool shortened = label->text.ends_with(cut)
            && name.starts_with(label->text.substr(0, label->text.size() - cut.size()));
        EXPECT_TRUE(whole || shortened) << label->text;
    }

    // Scrolled down, closed, and opened again: at the top, the tabs and the settings button in sight.
    const auto tabs = screen.waitFor("push button", "Apps");
    ASSERT_TRUE(tabs);
    const auto settings = screen.waitFor("push button", "Settings");
    ASSERT_TRUE(settings);
    for (int step = 0; step < 30; ++step)
        screen.click(settings->rect.center().x(), 400, 5);
    ASSERT_TRUE(eventually([&] {
        const auto now = screen.find("push button", "Apps");
        return now && now->rect.top() < tabs->rect.top();
    })) << "the panel scrolls";
    testing::keepArtifact(screen.screenshot(), "e2e/small-screen-scrolled");
    screen.click(strip.x(), strip.y());
    ASSERT_TRUE(eventually([&] { return !screen.find("push button", "Apps"); })) << "closed";
    screen.click(strip.x(), strip.y());
    EXPECT_TRUE(eventually([&] {
        const auto now = screen.find("push button", "Apps");
        return now && now->rect == tabs->rect;
    })) << "opened at the top";
    EXPECT_TRUE(eventually([&] {
        const auto now = screen.find("push button", "Settings");
        return now && now->rect == settings->rect;
    }));
    testing::keepArtifact(screen.screenshot(), "e2e/small-screen-reopened");
}

} // namespace
} // namespace quorvello
