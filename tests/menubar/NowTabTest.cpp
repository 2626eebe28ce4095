/*
 * Drives the tab the way a user would, by clicking tiles, segments, buttons and menu items found
 * by name, and checks both what it then shows and what it asked of the recording services. Tests
 * set the services up, call show, and after a later change on the services call change so that the
 * tab hears of it. The helpers turn the virtual loop and settle the widgets afterwards, so checks
 * see the finished layout. Notes run out in virtual time, while the card's colour change runs in
 * real time.
 */
#include "menubar/NowTab.h"

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "menubar/ApproveConfirm.h"
#include "menubar/Number.h"
#include "menubar/RecordingServices.h"
#include "menubar/Tile.h"
#include "support/Artifacts.h"
#include "support/Prelude.h"
#include "support/TempDir.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace testing::prelude;

// The tab on recording services in virtual time, as wide as the panel makes it; the virtual time is the wall clock.
class NowTabTest : public ::testing::Test {
protected:
    NowTabTest() : services(loop), ui(std::make_shared<UIState>(loop)) {}

    // Separate from the constructor so that a test can prepare the services first and see how the
    // tab starts out from them.
    void show()
    {
        tab = std::make_unique<NowTab>(services, *ui, loop, [this] { ++phoneOpened; });
        // The width is fixed as the panel would have it; the height stays free and follows the
        // content.
        tab->setFixedWidth(panelWidth);
        tab->show();
        turn();
    }
    // Brings the tab up to date after an event. The order matters: the loop's due work and Qt's
    // pending events come first, then the tab takes the size its new content asks for, and the
    // second settle lays the children out in that size.
    void turn()
    {
        loop.advance(0s);
        testing::settle();
        tab->adjustSize();
        testing::settle();
    }
    // Setting a field on the services tells nobody; changed() is what notifies the tab.
    void change()
    {
        services.changed();
        turn();
    }
    void click(const QString& name)
    {
        auto* button = named<QAbstractButton>(*tab, name);
        // A hidden button counts as missing, so a test can't click what a user couldn't see. The
        // failure ends this helper alone and the test goes on.
        ASSERT_TRUE(button && button->isVisibleTo(tab.get())) << name.toStdString();
        button->click();
        turn();
    }
    // Gives null for a hidden tile as well as for a missing one, so EXPECT_FALSE(tile(...)) covers
    // both.
    Tile* tile(const QString& title)
    {
        auto* found = named<Tile>(*tab, title);
        return found && found->isVisibleTo(tab.get()) ? found : nullptr;
    }
    // The menu that shows now, popped up by a tile or a button.
    QMenu* shownMenu() { return testing::shownMenu(*tab); }
    // Separators become a dash so that their places can be compared along with the item texts.
    QStringList menuItems(QMenu& menu)
    {
        QStringList items;
        for (QAction* action : menu.actions())
            items << (action->isSeparator() ? "—" : action->text());
        return items;
    }
    void choose(const QString& item)
    {
        ASSERT_TRUE(testing::chooseInShownMenu(*tab, item));
        turn();
    }
    bool showsNote(const QString& note) { return shownNames(*tab).contains(note); }
    // The widget's rectangle in the tab's coordinates, which makes widgets with different parents
    // comparable.
    QRect inTab(QWidget& widget) { return QRect(widget.mapTo(tab.get(), QPoint(0, 0)), widget.size()); }

    // Members are destroyed in reverse order: the tab goes before the UI state, the services, the
    // host and the loop that it was built on.
    VirtualLoop loop;
    ScopedHost host{{.clock = &loop}};
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    std::unique_ptr<NowTab> tab;
    // Counts the calls of the tab's callback for opening the phone view.
    int phoneOpened = 0;
};

TEST_F(NowTabTest, TheLayoutKeepsItsSizes)
{
    // On battery, with a draw and an hours estimate, the card has its full three figures: percent,
    // watts and hours.
    services.batteryReading = BatteryReading{.percent = 80, .watts = 6, .onAC = false, .charging = false,
                                             .minutesLeft = std::nullopt};
    services.watts = 6.4;
    services.hours = 5.5;
    services.openDraw = 12;
    services.settings.mode = Mode::on;
    show();
    auto* card = tab->findChild<NowCard*>();
    auto* segments = tab->findChild<Segments*>();
    ASSERT_TRUE(card && segments);
    const auto numbers = card->findChildren<Number*>();
    ASSERT_EQ(numbers.size(), 3);
    const auto tiles = tab->findChildren<Tile*>();
    ASSERT_EQ(tiles.size(), 3);
    auto* headline = named<QLabel>(*card, "Sleeps normally");
    ASSERT_TRUE(headline);
    auto* sleep = named<QAbstractButton>(*tab, "Sleep Now");
    ASSERT_TRUE(sleep);

    // QRect's right() and bottom() name the last pixel inside, hence the - 1 in the gaps: a card
    // 100 high at 0 has bottom() 99, so a picker starting at 110 is 110 - 99 - 1 = 10 away. The
    // tile height is a lower bound written as an equality: std::min turns any greater height into
    // the minimum, and a smaller one stays and fails.
    expectSizes({
        {"card at the top, full width", inTab(*card).width(), panelWidth},
        {"card padding", headline->mapTo(card, QPoint(0, 0)).x(), NowCard::padding},
        {"card to picker", inTab(*segments).top() - inTab(*card).bottom() - 1, NowTab::spacing},
        {"picker height", segments->height(), Segments::controlHeight},
        {"first segment", segments->segment(0)->width(), segments->width() / 3},
        {"second segment", segments->segment(1)->width(), segments->width() / 3},
        {"third segment", segments->segment(2)->width(), segments->width() / 3},
        {"picker to tiles", inTab(*tiles[0]).top() - inTab(*segments).bottom() - 1, NowTab::spacing},
        {"tiles apart", inTab(*tiles[1]).left() - inTab(*tiles[0]).right() - 1, NowTab::tileSpacing},
        {"tiles alike", tiles[0]->width(), tiles[2]->width()},
        {"tile at least 72 high", std::min(tiles[0]->height(), TileFace::minimumHeight), TileFace::minimumHeight},
        {"figures alike", numbers[0]->width(), numbers[2]->width()},
        {"figures apart", inTab(*numbers[1]).left() - inTab(*numbers[0]).right() - 1, NowCard::figuresSpacing},
        {"tiles to actions", inTab(*sleep).top() - inTab(*tiles[0]).bottom() - 1, NowTab::spacing},
    });
    // findChild returns the first label it comes to, which has to be the headline.
    EXPECT_EQ(card->findChild<TextLabel*>()->font().pixelSize(), 17) << "the headline in the title-2 size";
    testing::keepArtifact(tab->grab().toImage(), "menubar/now-tab");
}

TEST_F(NowTabTest, AlwaysAsksTheEngineToStayAwakeWhileOffAndWhenBusyApplyTheMode)
{
    services.settings.mode = Mode::auto_;
    show();
    auto* segments = tab->findChild<Segments*>();
    EXPECT_EQ(segments->selected(), 1);

    click("Always");
    // An empty value asks to stay awake without an end, as "Until I Turn It Off" does in the timer
    // menu.
    EXPECT_EQ(services.stayAwakeCalls, std::vector<std::optional<int>>{std::nullopt});
    EXPECT_TRUE(services.applied.empty()) << "Always is never written as a mode";
    EXPECT_EQ(segments->selected(), 2);

    // Unlike Always, these two go through the settings: the last applied entry carries the new
    // mode.
    for (const auto& [title, mode] : {std::pair{"Off", Mode::off}, {"When Busy", Mode::auto_}}) {
        click(title);
        ASSERT_FALSE(services.applied.empty());
        EXPECT_EQ(services.applied.back().first.mode, mode);
        EXPECT_TRUE(services.applied.back().second);
    }
    EXPECT_EQ(services.stayAwakeCalls.size(), 1u);

    // A mode set elsewhere moves the selection and writes nothing.
    const auto writes = services.applied.size();
    services.settings.mode = Mode::off;
    services.mode = "Sleeps like any Mac.";
    change();
    // Off is the first segment, When Busy the second and Always the third.
    EXPECT_EQ(segments->selected(), 0);
    EXPECT_EQ(segments->toolTip(), "Sleeps like any Mac.");
    EXPECT_EQ(services.applied.size(), writes);
    EXPECT_EQ(services.stayAwakeCalls.size(), 1u);
}

TEST(EqualSegments, AValueNoItemHasLeavesTheSelectionAndAClickStillPicks)
{
    std::vector<int> picked;
    // The titles differ a lot in length, so equal widths can't come from the text.
    EqualSegments<int> segments({{1, "One"}, {2, "A much longer title"}},
                                [&](const int& value) { picked.push_back(value); });
    segments.setFixedWidth(200);
    segments.show();
    testing::settle();
    EXPECT_EQ(segments.segment(0)->width(), segments.segment(1)->width());
    // Until a value has been set, no segment is selected.
    EXPECT_EQ(segments.selected(), -1);
    segments.setValue(2);
    // No item has the value 7, so index 1, selected by the value 2 before, stays.
    segments.setValue(7);
    EXPECT_EQ(segments.selected(), 1);
    // Setting a value from code never calls the callback; a click does, and it passes the item's
    // value 1, not its index 0.
    EXPECT_TRUE(picked.empty());
    segments.segment(0)->click();
    EXPECT_EQ(picked, std::vector<int>{1});
}

// No phone remote and a remote without phones both read "Pair"; a paired phone with the remote off
// reads "Off", a single one "Paired", and three show their number. A problem changes the approve
// state to "Needs you" but keeps the filled symbol and the orange tint, since approving is still
// on.
TEST_F(NowTabTest, TheTilesShowApproveEverythingThePhoneAndTheLidShutPreset)
{
    const PhonePairing one{.enabled = false, .phones = 1};
    const PhonePairing three{.enabled = true, .phones = 3};
    const PhonePairing single{.enabled = true, .phones = 1};
    const struct {
        const char* name;
        AutoApprove::Status approve;
        std::optional<PhonePairing> remote;
        QString approveSymbol;
        QString approveState;
        std::optional<Tone> tint;
        QString approveTip;
        QString phoneState;
    } cases[] = {
        {"off, no phone remote", {false, std::nullopt, std::nullopt}, std::nullopt, "checkmark.shield", "Off",
         std::nullopt, "Let Claude Code and Codex run without asking, until the work finishes", "Pair"},
        {"on, no phone", {true, "Turns off when the work finishes", std::nullopt}, PhonePairing{},
         "checkmark.shield.fill", "On", Tone::orange, "Turns off when the work finishes", "Pair"},
        {"on with a problem, one phone off", {true, std::nullopt, "Codex's config changed."}, one,
         "checkmark.shield.fill", "Needs you", Tone::orange,
         "Claude Code and Codex run without asking. Click to turn off.", "Off"},
        {"one phone on", {false, std::nullopt, std::nullopt}, single, "checkmark.shield", "Off", std::nullopt,
         "Let Claude Code and Codex run without asking, until the work finishes", "Paired"},
        {"three phones on", {false, std::nullopt, std::nullopt}, three, "checkmark.shield", "Off", std::nullopt,
         "Let Claude Code and Codex run without asking, until the work finishes", "3 paired"},
    };
    // One tab goes through all the rows, so a row also proves that the look of the one before is
    // gone, for instance the orange tint once approving is off again.
    show();
    for (const auto& c : cases) {
        services.approve = c.approve;
        services.remote = c.remote;
        change();
        Tile* approve = tile("Approve all");
        Tile* phoneTile = tile("Phone");
        ASSERT_TRUE(approve && phoneTile) << c.name;
        EXPECT_EQ(approve->face().symbol(), c.approveSymbol) << c.name;
        EXPECT_EQ(approve->face().state(), c.approveState) << c.name;
        EXPECT_EQ(approve->face().tint(), c.tint) << c.name;
        EXPECT_EQ(approve->toolTip(), c.approveTip) << c.name;
        EXPECT_EQ(phoneTile->face().state(), c.phoneState) << c.name;
    }
    // The callback runs once for the click, and none of the updates in the loop has set it off.
    tile("Phone")->click();
    EXPECT_EQ(phoneOpened, 1);

    services.lid = false;
    // With the lid gone the tile has to disappear from a tab that already shows it.
    change();
    EXPECT_FALSE(tile("Lid shut")) << "no lid, no lid-shut tile";
}

TEST_F(NowTabTest, TheLidShutTileChoosesThePreset)
{
    services.settings.preset = Preset::balanced;
    show();
    ASSERT_TRUE(tile("Lid shut"));
    EXPECT_EQ(tile("Lid shut")->face().state(), "Balanced");
    EXPECT_EQ(tile("Lid shut")->toolTip(), "Slows other apps");
    tile("Lid shut")->click();
    QMenu* menu = shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuItems(*menu), (QStringList{"Max Battery", "Balanced", "Full Speed"}));
    // An icon marks the current choice, so the other presets must have none.
    EXPECT_TRUE(menu->actions()[0]->icon().isNull());
    EXPECT_FALSE(menu->actions()[1]->icon().isNull()) << "the current preset carries the check mark";
    choose("Max Battery");
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_EQ(services.applied[0].first.preset, Preset::longest);
    // The tile takes its text and its tooltip from the preset just applied, with no change() from
    // the test.
    EXPECT_EQ(tile("Lid shut")->face().state(), "Max Battery");
    EXPECT_EQ(tile("Lid shut")->toolTip(),
              "Pauses other apps until you open the lid (music, calls and services agents use keep going)");
}

TEST_F(NowTabTest, TheConfirmationStandsInForTheTilesAndEscapeOrReturnTurnsNothingOn)
{
    show();
    // Qt gives keyboard focus to widgets of the active window, so without this setFocus below
    // might not take effect.
    QApplication::setActiveWindow(tab.get());
    click("Approve all");
    auto* confirm = tab->findChild<ApproveConfirm*>();
    ASSERT_TRUE(confirm && confirm->isVisibleTo(tab.get()));
    EXPECT_FALSE(tile("Approve all")) << "in place of the tiles";
    // The end chosen beforehand is the one tied to the work, not the one tied to time.
    EXPECT_EQ(confirm->findChild<QComboBox*>()->currentText(), "When the work finishes");
    testing::keepArtifact(tab->grab().toImage(), "menubar/now-tab-confirm");

    auto* turnOn = named<Button>(*confirm, "Turn On");
    ASSERT_TRUE(turnOn);
    EXPECT_EQ(turnOn->tint(), Tone::red);
    // The button holds the focus while the keys arrive, which is the case where Return would be
    // most likely to press it. Return and the keypad's Enter are different keys in Qt, so both are
    // tried.
    turnOn->setFocus();
    QTest::keyClick(turnOn, Qt::Key_Return);
    QTest::keyClick(turnOn, Qt::Key_Enter);
    turn();
    EXPECT_TRUE(services.approveTurnOns.empty()) << "Return turns nothing on";

    // The key goes to the tab itself, so Escape has to work without the focus being inside the
    // confirmation.
    QTest::keyClick(tab.get(), Qt::Key_Escape);
    turn();
    EXPECT_TRUE(tile("Approve all")) << "Escape is Cancel";
    EXPECT_TRUE(services.approveTurnOns.empty());
    EXPECT_FALSE(showsNote(QString::fromStdString(services.approveOnAnswer))) << "Cancel reports no text";

    // Shown again (the popover reopened), the tab starts over with the tiles and no note.
    click("Approve all");
    // Approving comes on while the confirmation is open. After the tab is shown again, a click
    // must find the tile and turn approving off straight away, without asking.
    services.approve = {true, std::nullopt, std::nullopt};
    services.changed();
    tab->hide();
    tab->show();
    turn();
    EXPECT_TRUE(tile("Approve all"));
    click("Approve all");
    EXPECT_TRUE(showsNote(QString::fromStdString(services.approveOffAnswer)));
    // No virtual time passes here, so the note goes because the tab was hidden and shown, not
    // because its six seconds are over.
    tab->hide();
    tab->show();
    turn();
    EXPECT_FALSE(showsNote(QString::fromStdString(services.approveOffAnswer)));
}

TEST_F(NowTabTest, TurnOnPassesTheChosenEndAndItsNoteStaysSixSecondsFromItsOwnStart)
{
    show();
    click("Approve all");
    auto* confirm = tab->findChild<ApproveConfirm*>();
    ASSERT_TRUE(confirm);
    // The second entry ends by time, which the call recorded below has to carry.
    confirm->findChild<QComboBox*>()->setCurrentIndex(1);
    named<QAbstractButton>(*confirm, "Turn On")->click();
    turn();
    EXPECT_EQ(services.approveTurnOns, std::vector<AutoApprove::Ends>{AutoApprove::Ends::time});
    EXPECT_TRUE(tile("Approve all"));
    const QString on = QString::fromStdString(services.approveOnAnswer);
    EXPECT_TRUE(showsNote(on));

    // Turned off again a second later: the new note has six seconds of its own.
    services.approve = {true, std::nullopt, std::nullopt};
    change();
    // The first note started at 0 s and is due at 6 s; the second starts here at 1 s and is due at
    // 7 s.
    loop.advance(1s);
    click("Approve all");
    EXPECT_EQ(services.approveTurnOffs, 1);
    const QString off = QString::fromStdString(services.approveOffAnswer);
    EXPECT_TRUE(showsNote(off));
    EXPECT_FALSE(showsNote(on));
    // This is second 6, when a timer left over from the first note would take the second one away.
    // One second later the second note's own time is up.
    loop.advance(5s);
    turn();
    EXPECT_TRUE(showsNote(off)) << "the first note's time is up, not the second's";
    loop.advance(1s);
    turn();
    EXPECT_FALSE(showsNote(off));
}

TEST_F(NowTabTest, SleepNowShowsWhileHeldOrInAlwaysAndTheTimerOnlyInAlways)
{
    // The menu names times of day, so the zone and the locale are fixed for the length of the test
    // to keep its texts the same on any machine.
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    show();
    EXPECT_FALSE(named<QAbstractButton>(*tab, "Sleep Now")) << "When Busy with nothing holding";

    // The Mac being held awake is enough for Sleep Now, but the timer still needs Always.
    services.isHolding = true;
    change();
    EXPECT_TRUE(named<QAbstractButton>(*tab, "Sleep Now"));
    EXPECT_FALSE(named<QAbstractButton>(*tab, "Set a Timer"));
    EXPECT_EQ(named<QAbstractButton>(*tab, "Sleep Now")->toolTip(),
              "Let it sleep now. Agents can't keep it awake again until you open the lid.");

    // Nothing holds any more, so from here on the buttons are there because of the mode alone.
    services.isHolding = false;
    services.settings.mode = Mode::on;
    change();
    click("Set a Timer");
    QMenu* menu = shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuItems(*menu), (QStringList{"For 30 min", "For 60 min", "For 2 hours", "For 4 hours", "For 8 hours",
                                              "—", "Until 07:00", "Until 08:00", "Until 09:00", "—",
                                              "Until I Turn It Off"}));
    choose("For 30 min");
    // Choosing an item must also close the menu, or the next lookup of a shown menu could find the
    // old one.
    EXPECT_FALSE(shownMenu());
    click("Set a Timer");
    choose("Until I Turn It Off");
    // Thirty minutes pass as a number, and an open end as an empty value.
    EXPECT_EQ(services.stayAwakeCalls, (std::vector<std::optional<int>>{30, std::nullopt}));

    // With time left on Always the same button offers to change the timer.
    services.leftOfAlways = 1200;
    change();
    EXPECT_TRUE(named<QAbstractButton>(*tab, "Change Timer"));
    click("Sleep Now");
    EXPECT_EQ(services.sleepNows, 1);
    EXPECT_FALSE(named<QAbstractButton>(*tab, "Sleep Now")) << "back in When Busy";
}

// Covers the way from a button in the tab to the notice's action; the notices and their order have
// tests of their own.
TEST_F(NowTabTest, TheNoticeButtonRunsItsAction)
{
    services.offOutside = true;
    show();
    click("Turn On");
    EXPECT_EQ(services.sleepForcedOn, 1);
    EXPECT_EQ(services.evaluations, 1);
}

// The two looks of the card, sampled where the design puts its colours.
TEST_F(NowTabTest, TheCardIsGreenWhileTheMacKeepsWorking)
{
    show();
    auto* card = tab->findChild<NowCard*>();
    const QImage plain = card->grab().toImage();
    testing::keepArtifact(tab->grab().toImage(), "menubar/now-card-plain");
    const QColor window = tab->palette().color(QPalette::Window);
    // Sampled in the middle, 4 pixels above the bottom edge. At 5 % the tint can shift the
    // lightness by about 13 of 255, so a limit of 16 leaves a little room for rounding.
    const QColor plainMiddle = plain.pixelColor(plain.width() / 2, plain.height() - 4);
    EXPECT_LE(std::abs(plainMiddle.lightness() - window.lightness()), 16) << "the primary colour at 5 %";

    // The first field marks the outcome as one that keeps the Mac working; the tab is told while
    // it is already on screen, so its card has to turn.
    services.outcome = {true, "Keeps working", "Claude Code is working"};
    change();
    // The card turns green over 0.3 s, and ends as a card that showed green from the start: a look taken while it
    // turns is paler.
    NowTab shownGreen(services, *ui, loop, [] {});
    // It needs the same width as the tab, or the two cards could never give equal images.
    shownGreen.setFixedWidth(panelWidth);
    shownGreen.show();
    testing::settle();
    const QImage green = shownGreen.findChild<NowCard*>()->grab().toImage();
    // Waits in real time while Qt's events run, since the turn doesn't follow the virtual loop.
    // Comparing whole images makes sure that it has come to its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->grab().toImage() == green; }));
    testing::keepArtifact(tab->grab().toImage(), "menubar/now-card-keeps");
    // The design's deep green at the bottom leading corner.
    const QColor bottomLeading = green.pixelColor(6, green.height() - 6);
    // With a target and a tolerance of 0.03, red may lie between 0 and 0.06; green may lie between
    // 0.17 and 0.23.
    EXPECT_NEAR(bottomLeading.redF(), 0.03, 0.03);
    EXPECT_NEAR(bottomLeading.greenF(), 0.2, 0.03);
    EXPECT_NEAR(bottomLeading.blueF(), 0.1, 0.03);
    // Just below the top edge at 95 % of the width, so near the trailing corner without being the
    // corner itself.
    const QColor topTrailing = green.pixelColor(static_cast<int>(green.width() * 0.95), 1);
    EXPECT_GT(topTrailing.greenF(), 0.7) << "the mint glow";
    // A bright grey or white would pass the check on green alone; the lead over red makes it a
    // green.
    EXPECT_GT(topTrailing.greenF(), topTrailing.redF() + 0.4);
    const QColor corner = green.pixelColor(0, 0);
    EXPECT_NE(corner, topTrailing) << "the corners are rounded off";
}

} // namespace
} // namespace quorvello
