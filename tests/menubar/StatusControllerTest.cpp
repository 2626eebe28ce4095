/*
 * Drives a status controller through recording services and checks what it shows: the status
 * item's look, the popover and its pages, the quick menu, and the calls that reach the services. A
 * test sets fields on the services, announces the change, then runs the virtual loop so the
 * controller catches up before anything is read. Two clocks are at work: lid reads and the
 * unpinning follow the virtual loop, while focus, the menu and a page sliding out need Qt's own
 * events to run. One test builds the popover's root by itself to check its scrolling.
 */
#include "menubar/StatusController.h"

#include "core/VirtualLoop.h"
#include "menubar/PlainText.h"
#include "menubar/PopoverRoot.h"
#include "menubar/PopoverSize.h"
#include "menubar/RecordingServices.h"
#include "menubar/statusitem/StatusStrip.h"
#include "support/Artifacts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using State = MenuGlyph::State;

// A status controller on recording services in virtual time; without a tray, its item is the strip.
class StatusControllerTest : public ::testing::Test {
protected:
    // Without a sensor there are no lid reads, so a test that is not about the lid sees no angle
    // in the look. A test that wants one must set this before create().
    StatusControllerTest() : services(loop) { services.lidSensorPresent = false; }

    void create() { controller = StatusController::create(services, loop, loop); }
    const StatusLook& look() const { return controller->statusItem().look(); }
    void change()
    {
        // Announcing the change is not enough: the controller's answer waits on the loop, and
        // advancing by nothing runs what is due without moving the time.
        services.changed();
        loop.advance(0s);
    }
    QSize popoverSize() { return controller->popover().size(); }
    static void deactivate(QWidget& window)
    {
        // Sent straight to the window, so it is handled before this returns and does not depend on
        // a window manager taking the focus away.
        QEvent event(QEvent::WindowDeactivate);
        QApplication::sendEvent(&window, &event);
    }

    // The order matters: the services are built on the loop, and members go in reverse, so the
    // fixture lets go of the controller before the services and the loop it was given.
    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<StatusController> controller;
};

TEST_F(StatusControllerTest, TheIconTooltipAndTextFollowTheEngine)
{
    services.status = "Sleeps normally";
    create();
    EXPECT_EQ(look(), (StatusLook{State::watching, std::nullopt, "", "Quorvello · Sleeps normally"}))
        << "the icon alone, without a blank";

    services.isHolding = true;
    services.title = "12 W";
    services.status = "Awake: <b>claude</b> & co";
    change();
    // A title is set off from the icon by a leading blank, which an empty title does not get.
    EXPECT_EQ(look(), (StatusLook{State::holding, std::nullopt, " 12 W", "Quorvello · Awake: <b>claude</b> & co"}));
    StatusStrip* strip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        strip = strip ? strip : dynamic_cast<StatusStrip*>(window);
    ASSERT_TRUE(strip && strip->isVisible());
    // Reading the tooltip back as rich text shows that it was escaped: left as markup, the b tags
    // would be gone from the plain text.
    QTextDocument shown;
    shown.setHtml(strip->toolTip());
    EXPECT_EQ(shown.toPlainText(), "Quorvello · Awake: <b>claude</b> & co") << "outside text is shown as it is";
    testing::keepArtifact(strip->grab().toImage(), "menubar/status-strip-holding");

    services.isHolding = false;
    services.settings.mode = Mode::off;
    services.title = "";
    change();
    EXPECT_EQ(look().state, State::off);
    EXPECT_EQ(look().title, "");

    services.unsaved = "Couldn't save the settings: No space left on device. The change holds until Quorvello quits.";
    change();
    // The status is still the one set earlier, so the warning is added on a line below it and does
    // not replace it.
    EXPECT_EQ(look().toolTip, "Quorvello · Awake: <b>claude</b> & co\n" + *services.unsaved);
}

TEST_F(StatusControllerTest, TheLiveLidIsReadOnceASecondAndQuicklyForTwoSecondsAfterItMoves)
{
    services.lidSensorPresent = true;
    services.angle = 100;
    create();
    EXPECT_EQ(services.lidReads, 0);
    loop.advance(100ms);
    EXPECT_EQ(services.lidReads, 1);
    EXPECT_EQ(look().lidAngle, 100) << "the first reading is always drawn";
    // Every 0.15 s until 2 s after the change: reads at 0.1, 0.25, ... 2.05 and 2.2, then once a second.
    loop.advance(2100ms);
    // From 0.1 s to 2.2 s there are 14 steps of 0.15 s, which with the first read makes 15. The
    // read at 2.05 s is still within 2 s of the change at 0.1 s, so one more follows quickly.
    EXPECT_EQ(services.lidReads, 15);
    loop.advance(2000ms);
    // At the slow pace again: reads at 3.2 s and 4.2 s.
    EXPECT_EQ(services.lidReads, 17);

    services.angle = 101.5;
    loop.advance(1s);
    EXPECT_EQ(look().lidAngle, 100) << "a drift below 2 degrees is not drawn";
    loop.advance(150ms);
    // The time is now 5.35 s. The 18th read came at 5.2 s, and a quick one would have followed
    // just now.
    EXPECT_EQ(services.lidReads, 18) << "and it does not speed the reads up";

    services.angle = 104;
    // This reaches 6.2 s, when the next slow read is due. It finds 104, 4 degrees from the drawn
    // 100, so the 20th read comes 0.15 s later.
    loop.advance(850ms);
    EXPECT_EQ(look().lidAngle, 104);
    loop.advance(150ms);
    EXPECT_EQ(services.lidReads, 20);

    services.angle = std::nullopt;
    loop.advance(150ms);
    EXPECT_EQ(look().lidAngle, 104) << "a failed read keeps the last angle";
    // The failed read at 6.5 s counts as a read too, still at the quick pace.
    EXPECT_EQ(services.lidReads, 21);

    services.settings.liveLidIcon = false;
    change();
    EXPECT_EQ(look().lidAngle, std::nullopt);
    loop.advance(10s);
    EXPECT_EQ(services.lidReads, 21) << "the reads stop with the live lid icon";

    services.settings.liveLidIcon = true;
    services.angle = 30;
    change();
    loop.advance(100ms);
    EXPECT_EQ(look().lidAngle, 30) << "and start again with it";
}

TEST_F(StatusControllerTest, WithoutASensorNothingIsRead)
{
    create();
    loop.advance(10s);
    EXPECT_EQ(services.lidReads, 0);
    EXPECT_EQ(look().lidAngle, std::nullopt);
}

TEST_F(StatusControllerTest, ThePopoverOpensWithThePanelAndGrowsForTheSettingsPage)
{
    create();
    controller->togglePopover(false);
    Popover& popover = controller->popover();
    ASSERT_TRUE(popover.isVisible());
    EXPECT_EQ(services.panelOpenCalls, std::vector<bool>{true});
    EXPECT_EQ(popoverSize(), QSize(320, 120)) << "an empty panel";
    testing::keepArtifact(popover.grab().toImage(), "menubar/popover-empty");

    const double screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    controller->showSettings();
    EXPECT_TRUE(popover.isVisible());
    // The expected height is worked out from this screen's free height, so the test holds on
    // displays of different sizes.
    EXPECT_EQ(popoverSize().height(), static_cast<int>(PopoverSize::height(true, 0, screen)));
    EXPECT_EQ(services.panelOpenCalls.size(), 1u) << "it was open already";

    controller->togglePopover(false);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(services.panelOpenCalls, (std::vector<bool>{true, false}));
    // Closing also leaves the settings page, which is why the popover next opens at the panel's
    // size.
    EXPECT_FALSE(controller->uiState().panelSettings.get());
    controller->showPopover();
    loop.advance(0s);
    EXPECT_EQ(popoverSize(), QSize(320, 120)) << "the panel again";

    // The menu shows until it closes; here it is read and closed as soon as it shows.
    QStringList shownMenu;
    // Queued beforehand, since the toggle below does not return while the menu is open; the timer
    // fires inside the menu's own event loop.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                shownMenu << action->text();
            menu->close();
        }
    });
    controller->togglePopover(true);
    EXPECT_TRUE(shownMenu.contains("Let It Sleep Now"))
        << "the quick menu showed: " << shownMenu.join(", ").toStdString();
    EXPECT_FALSE(popover.isVisible()) << "the quick menu closes it";
    controller->togglePopover(false);
    EXPECT_TRUE(popover.isVisible());
}

TEST(PopoverRoot, APanelTallerThanThePopoverOpensAgainAtItsTop)
{
    VirtualLoop loop;
    UIState ui(loop);
    auto* panel = new QWidget;
    panel->setFixedSize(static_cast<int>(PopoverSize::width), 2000);
    PopoverRoot root(ui, panel);
    root.resize(static_cast<int>(PopoverSize::width), 400);
    root.show();
    auto* scroll = root.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A 2000 pixel panel in a 400 pixel window leaves plenty to scroll, so a position kept over
    // hiding would show up below.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0) << "scrolled down";
    root.hide();
    root.show();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(StatusControllerTest, LosingTheFocusClosesThePopoverUnlessItIsPinned)
{
    create();
    Popover& popover = controller->popover();
    controller->showPopover();
    QApplication::processEvents();
    deactivate(popover);
    EXPECT_FALSE(popover.isVisible());

    controller->showPopover();
    QApplication::processEvents();
    UIState& ui = controller->uiState();
    // The step loses the focus while pinned, as when it opens another window. Its result is passed
    // through, and the pin outlasts it by 0.5 s.
    const int answer = ui.whilePinned([&] {
        deactivate(popover);
        return 42;
    });
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(ui.pinned.get());
    loop.advance(499ms);
    EXPECT_TRUE(popover.isVisible()) << "pinned";
    // Losing the focus again within that time does not close the popover either.
    deactivate(popover);
    EXPECT_TRUE(popover.isVisible());
    loop.advance(1ms);
    EXPECT_FALSE(ui.pinned.get());
    EXPECT_FALSE(popover.isVisible()) << "0.5 s after the step, without the focus";
    EXPECT_EQ(services.panelOpenCalls.back(), false);
}

TEST_F(StatusControllerTest, CtrlCommaShowsTheSettingsPageWhileAWindowOfTheAppHasTheFocus)
{
    create();
    controller->showPopover();
    QApplication::processEvents();
    // The key press goes to the active window's shortcuts, so the popover must have become active
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->popover()));
    QTest::keyClick(&controller->popover(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(controller->uiState().panelSettings.get());
}

TEST_F(StatusControllerTest, TheSettingsPageIsMadeAsItOpensAndGoesOnceItHasSlidOut)
{
    int made = 0;
    SettingsActions given;
    // Stands in for the real settings page, counting how often one is made and keeping the actions
    // it is handed. It refers to locals of this test, so no page may be made after the body ends.
    PopoverPages pages{.firstRun = {}, .settings = [&](AppServices&, UIState&, Loop&, SettingsActions actions) {
                           ++made;
                           given = std::move(actions);
                           auto page = std::make_unique<QWidget>();
                           page->setObjectName("settings page");
                           return page;
                       }};
    controller = StatusController::create(services, loop, loop, std::move(pages));
    // Counts pages by object name among all the popover's descendants, so one still sliding out is
    // counted.
    const auto pagesShown = [&] { return controller->popover().findChildren<QWidget*>("settings page").size(); };
    EXPECT_EQ(pagesShown(), 0);
    controller->showSettings();
    loop.advance(0s);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(pagesShown(), 1);

    given.back();
    EXPECT_FALSE(controller->uiState().panelSettings.get()) << "back shows the panel";
    loop.advance(0s);
    // Waits in real time with Qt's events running; advancing the virtual loop alone would not
    // finish the slide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pagesShown() == 0; })) << "gone once it has slid out";
    controller->showSettings();
    loop.advance(0s);
    EXPECT_EQ(made, 2) << "made afresh: nothing the last one held is kept";
    EXPECT_EQ(pagesShown(), 1);
}

TEST_F(StatusControllerTest, APopoverJustShownStaysWhileItsContentChangesBeforeItHasTheFocus)
{
    create();
    controller->showPopover();
    // No Qt events are run between showing and this change, so the new height arrives before the
    // window can have gained the focus.
    controller->uiState().panelHeight = 300;
    loop.advance(0s);
    EXPECT_TRUE(controller->popover().isVisible());
}

TEST_F(StatusControllerTest, ClosingThePopoverUnpinsIt)
{
    create();
    controller->showSettings();
    UIState& ui = controller->uiState();
    // The popover closes inside the step, so the pin must be gone at once and not linger for the
    // usual 0.5 s; the loop is not advanced here.
    ui.whilePinned([&] { controller->popover().close(); });
    EXPECT_FALSE(ui.pinned.get());
    EXPECT_FALSE(ui.panelSettings.get());
}

} // namespace
} // namespace quorvello
