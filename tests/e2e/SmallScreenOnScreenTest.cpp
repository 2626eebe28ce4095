// The panel on a small screen (1024 x 600), on the installed app set up and onboarded on an emulated machine, with
// fourteen holds of long reasons and "Approve everything" on: the names that must keep to one line are cut short
// with "…" where they are cut, and assistive technology reads them whole; the panel, taller than the popover may be
// there, scrolls, and opens at its top again after it was scrolled down.
#include "OnScreenApp.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

// Whether the text drawn in the box ends in "…": its last three marks, from the right, are dots, each a speck no more
// than 3 pixels wide and high; a letter cut off shows a stroke taller than that.
bool endsInEllipsis(const QImage& picture, const QRect& box)
{
    const QColor background = testing::Contrast::dominant(picture, box);
    const auto inked = [&](int x, int y) { return testing::Contrast::ratio(picture.pixelColor(x, y), background) > 2; };
    int marks = 0;
    bool inMark = false;
    QRect mark;
    for (int x = box.right(); x >= box.left() && marks < 3; --x) {
        QRect column;
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (inked(x, y))
                column |= QRect(x, y, 1, 1);
        if (column.isValid()) {
            mark = inMark ? mark | column : column;
            inMark = true;
        } else if (inMark) {
            if (mark.width() > 3 || mark.height() > 3)
                return false;
            ++marks;
            inMark = false;
        }
    }
    return marks == 3;
}

// Checks each label of those names that shows wholly in the popover, under the strip and above the screen's black
// below it: named with the whole text, drawn cut short with "…". Gives the names checked.
std::set<std::string> cutWhereTheyShow(const testing::VirtualScreen& screen, const std::vector<std::string>& names)
{
    const QImage picture = screen.still();
    const auto inPopover = [&](const QRect& box) {
        const QPoint below(box.left(), box.bottom() + 2);
        return box.top() > 2 * strip.y() && picture.rect().contains(below)
            && picture.pixelColor(below) != QColor(Qt::black);
    };
    std::set<std::string> checked;
    for (const auto& control : screen.shown()) {
        if (control.role != "label" || std::ranges::find(names, control.name) == names.end()
            || !inPopover(control.rect))
            continue;
        EXPECT_TRUE(endsInEllipsis(picture, control.rect)) << control.name;
        checked.insert(control.name);
    }
    return checked;
}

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

    std::vector<std::string> names = reasons;
    names.push_back(approve);
    std::set<std::string> seen = cutWhereTheyShow(screen, names);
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
    seen.merge(cutWhereTheyShow(screen, names));
    EXPECT_EQ(seen.size(), names.size()) << "each shows, at the top or scrolled down";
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
