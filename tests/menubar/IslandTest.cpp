/*
 * Runs a whole Island, with its model, view and panels, on a virtual loop and recording services,
 * and checks what it shows and when it closes. Tests feed it synthetic enter and leave events,
 * announcements, display changes and button clicks, then advance virtual time and read the model
 * or the widgets. Pointer and announcement compete for the same open state, so most of the timing
 * checks sit just before and just after a delay runs out. Values in the services have to be set
 * before the event that makes the island read them.
 */
#include "menubar/Island.h"

#include "core/VirtualLoop.h"
#include "menubar/HoverView.h"
#include "menubar/IslandButton.h"
#include "menubar/IslandPanel.h"
#include "menubar/IslandView.h"
#include "menubar/RecordingServices.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// An island on recording services in virtual time, on the offscreen screen with a notch 200 × 32 at its top
// centre, switched on, its animations off.
class IslandTest : public ::testing::Test {
protected:
    IslandTest() : services(loop)
    {
        // The areas beside the notch share what its 200 leaves of the width, so it is centred on
        // whatever screen the platform offers.
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        services.notches = {DisplayNotch{32, (width - 200) / 2.0, (width - 200) / 2.0}};
        island = Island::create(services, loop);
        island->view().setAnimated(false);
        island->setEnabled(true);
        turn();
    }

    void turn() { loop.advance(0s); }
    // Runs the timers due within the span, those at its very end included, and then settles the
    // widgets, a step that turn() leaves out.
    void wait(Duration span)
    {
        loop.advance(span);
        testing::settle();
    }
    // Sends the event straight to the widget, so no real pointer is involved and the stack event
    // only has to last for the call. Virtual time stands still here; work posted to the loop needs
    // a turn() or wait() afterwards.
    static void pointer(QWidget& widget, bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
        QApplication::processEvents();
    }
    void overNotch(bool inside) { pointer(island->hoverView(), inside); }
    // Looked up by object name, so the view has to keep a child called Island.
    void inIsland(bool inside) { pointer(*island->view().findChild<QWidget*>("Island"), inside); }
    bool open() const { return island->model().open.get(); }
    IslandButton& button(const char* title) { return *testing::named<IslandButton>(island->view(), title); }

    // Order matters: the services are built on the loop and the island on both, and destruction
    // runs the other way round.
    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<Island> island;
};

TEST_F(IslandTest, ThePanelsHangFromTheNotchAndFollowTheMachinesDisplays)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = screen.x() + (screen.width() - 200) / 2;
    EXPECT_EQ(island->hoverTarget().geometry(), QRect(left, screen.y(), 200, 32));
    EXPECT_TRUE(island->hoverTarget().isVisible());
    EXPECT_EQ(island->display().geometry(), QRect(left - 100, screen.y(), 400, 132));
    EXPECT_TRUE(island->display().isVisible()) << "the closed island is a black notch";
    EXPECT_TRUE(island->display().ignoresMouse());
    // The mask is in the panel's own coordinates: the 200 wide notch starts (400 - 200) / 2 = 100
    // from the left of the 400 wide panel, and (200, 16) is its middle.
    const QRegion shown = island->display().mask();
    EXPECT_TRUE(QRect(100, 0, 200, 32).contains(shown.boundingRect())) << "masked to the closed island";
    EXPECT_TRUE(shown.contains(QPoint(200, 16)));

    services.notches = {std::nullopt};
    services.displayChanges.send();
    turn();
    EXPECT_FALSE(island->model().hasNotch.get());
    EXPECT_FALSE(island->hoverTarget().isVisible());
    EXPECT_FALSE(island->display().isVisible()) << "no notch: nothing to show while closed";
    const int centre = screen.x() + screen.width() / 2;
    EXPECT_EQ(island->display().geometry(), QRect(centre - 200, screen.y(), 400, 132))
        << "hanging from the top centre";

    island->show("Build finished", "3 min", false, 2s);
    turn();
    EXPECT_TRUE(island->display().isVisible());
    EXPECT_FALSE(island->display().ignoresMouse());
    wait(2s);
    EXPECT_FALSE(island->display().isVisible());
    EXPECT_TRUE(island->display().ignoresMouse());

    island->setEnabled(false);
    // The displays change while the island is off. Once it is on again, the hover target must span
    // the new notch, which is the screen's width less 100 on either side.
    services.notches = {DisplayNotch{32, 100, 100}};
    services.displayChanges.send();
    turn();
    EXPECT_FALSE(island->display().isVisible());
    EXPECT_FALSE(island->hoverTarget().isVisible()) << "off, nothing shows";
    island->setEnabled(true);
    turn();
    EXPECT_TRUE(island->display().isVisible());
    EXPECT_TRUE(island->hoverTarget().isVisible());
    EXPECT_EQ(island->hoverTarget().geometry().width(), screen.width() - 200);
}

TEST_F(IslandTest, ThePointerMovingBetweenTheNotchAndTheIslandKeepsItOpen)
{
    services.status = "Awake: claude";
    overNotch(true);
    turn();
    EXPECT_TRUE(open());
    EXPECT_TRUE(island->model().showControls.get());
    EXPECT_EQ(island->model().title.get(), "Awake: claude");

    // Entering the island calls off the close that leaving the notch started; the 2 s wait
    // outlasts that delay.
    overNotch(false);
    inIsland(true);
    wait(2s);
    EXPECT_TRUE(open()) << "from the notch into the island";
    inIsland(false);
    overNotch(true);
    wait(2s);
    EXPECT_TRUE(open()) << "from the island back onto the notch";

    overNotch(false);
    wait(590ms);
    EXPECT_TRUE(open());
    wait(20ms);
    EXPECT_FALSE(open()) << "0.6 s after leaving the notch";

    // The area left last sets the delay: 490 ms falls short of the island's 0.5 s and 510 ms is
    // past it, while the notch's 0.6 s would still be running.
    overNotch(true);
    overNotch(false);
    inIsland(true);
    inIsland(false);
    wait(490ms);
    EXPECT_TRUE(open());
    wait(20ms);
    EXPECT_FALSE(open()) << "0.5 s after leaving the island";
}

TEST_F(IslandTest, AnnouncementsReplaceEachOtherAndWaitForThePointerToLeave)
{
    island->show("First", "one", false, 2s);
    wait(1s);
    // Second starts at 1 s and collapses at 1 + 3.6 = 4.6 s, so it is open at 4.5 s and closed at
    // 4.7 s. The collapse of First would have come at 2 s.
    island->show("Second", "two", true, 3600ms);
    turn();
    EXPECT_EQ(island->model().title.get(), "Second");
    EXPECT_EQ(island->model().subtitle.get(), "two");
    EXPECT_TRUE(island->model().glow.get());
    wait(3500ms);
    EXPECT_TRUE(open()) << "the first one's collapse no longer counts";
    wait(200ms);
    EXPECT_FALSE(open());

    island->show("Third", "", false, 1s);
    inIsland(true);
    wait(5s);
    EXPECT_TRUE(open()) << "no collapse while the pointer is inside";
    // Hovering the notch brings the buttons, so Fourth is shown straight after it to check that an
    // announcement takes them away again.
    overNotch(true);
    island->show("Fourth", "", false, 1s);
    EXPECT_FALSE(island->model().showControls.get()) << "an announcement hides the buttons";
    inIsland(false);
    wait(5s);
    EXPECT_TRUE(open()) << "still over the notch";
    overNotch(false);
    wait(600ms);
    EXPECT_FALSE(open());
}

TEST_F(IslandTest, TheButtonsGoOnlyOnceTheCloseIsOverAndNotWhenItReopened)
{
    overNotch(true);
    overNotch(false);
    wait(600ms);
    EXPECT_FALSE(open());
    // The buttons go 0.4 s after the close: still there at 390 ms, gone at 410 ms.
    wait(390ms);
    EXPECT_TRUE(island->model().showControls.get()) << "while the island closes";
    wait(20ms);
    EXPECT_FALSE(island->model().showControls.get());

    overNotch(true);
    overNotch(false);
    wait(600ms);
    EXPECT_FALSE(open());
    // The pointer returns 100 ms into that 0.4 s, and the 1 s wait then runs past the moment when
    // the buttons would have gone.
    wait(100ms);
    overNotch(true);
    wait(1s);
    EXPECT_TRUE(open());
    EXPECT_TRUE(island->model().showControls.get()) << "reopened before the buttons went";
}

TEST_F(IslandTest, SwitchedOffItShowsNothingAndOnlyRecordsThePointer)
{
    island->setEnabled(false);
    island->show("Hidden", "", false, 1s);
    overNotch(true);
    turn();
    EXPECT_FALSE(open());
    EXPECT_EQ(island->model().title.get(), "");
    EXPECT_FALSE(island->model().showControls.get());

    island->setEnabled(true);
    island->show("Shown", "", false, 1s);
    // The pointer has not entered again since the island was switched on, so only the position
    // recorded while it was off can hold it open beyond the announcement's 1 s.
    wait(3s);
    EXPECT_TRUE(open()) << "the pointer was recorded over the notch";
}

TEST_F(IslandTest, TheModeButtonsSwitchTheModeAndShowTheNewStatus)
{
    overNotch(true);
    turn();
    testing::settle();
    // Set before the click, because the island reads the status while handling it and the checks
    // follow without a turn of the loop.
    services.status = "Awake until you turn it off";
    button("Always").click();
    // Always makes a stay-awake call with an empty value and applies no settings. The other two
    // buttons take the opposite route: they apply settings and leave the number of stay-awake
    // calls at one.
    EXPECT_EQ(services.stayAwakeCalls, (std::vector<std::optional<int>>{std::nullopt}));
    EXPECT_TRUE(services.applied.empty());
    EXPECT_EQ(island->model().title.get(), "Awake until you turn it off");
    EXPECT_EQ(island->model().mode.get(), Mode::on);
    EXPECT_TRUE(button("Always").selected()) << "at once";

    // The first pair is spelt out to fix the element type as const char* and Mode; the bare braces
    // of the second rely on it.
    for (auto [title, mode] : {std::pair{"Off", Mode::off}, {"When Busy", Mode::auto_}}) {
        services.status = std::string("now ") + title;
        button(title).click();
        ASSERT_FALSE(services.applied.empty());
        EXPECT_EQ(services.applied.back().first.mode, mode) << title;
        EXPECT_TRUE(services.applied.back().second) << "saved";
        EXPECT_EQ(island->model().title.get(), std::string("now ") + title);
        EXPECT_TRUE(button(title).selected());
        EXPECT_FALSE(button("Always").selected());
    }
    EXPECT_EQ(services.stayAwakeCalls.size(), 1u);

    // A mode that could not be saved is in force, and the island says so under the status.
    services.saveFailure =
        "Couldn't save the settings: No space left on device. The change holds until Quorvello quits.";
    button("Always").click();
    EXPECT_EQ(island->model().subtitle.get(), *services.saveFailure);
    EXPECT_TRUE(button("Always").selected());
}

BatteryReading reading(int percent, bool onAC)
{
    return {.percent = percent, .onAC = onAC, .minutesLeft = std::nullopt};
}

TEST_F(IslandTest, HoveringShowsTheLidOrTheBatteryUnderTheStatus)
{
    struct Case {
        const char* name;
        bool lidClosed;
        std::optional<BatteryReading> battery;
        const char* subtitle;
    };
    const std::vector<Case> cases = {
        {"the lid closed, whatever the battery", true, reading(57, false), "Lid closed"},
        {"on power", false, reading(57, true), "On power"},
        {"on battery", false, reading(57, false), "57% battery"},
        {"no battery", false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        services.isLidClosed = c.lidClosed;
        services.batteryReading = c.battery;
        // A marker that no case expects, so a subtitle left untouched by hovering fails the check,
        // even where the expected text is empty.
        island->model().subtitle = "before";
        overNotch(true);
        EXPECT_EQ(island->model().subtitle.get(), c.subtitle) << c.name;
        // Leaving makes the next round a fresh entry. No virtual time passes in between, so the
        // subtitle must be refreshed although the 0.6 s close has not come due.
        overNotch(false);
    }
}

} // namespace
} // namespace quorvello
