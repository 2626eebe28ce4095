/*
 * Builds the quick menu from recording services and compares its items, as plain values, with
 * expected lists. Choosing an item triggers its action, and the effect is read from what the
 * services recorded or from the two counters for the panel and the settings. A menu shows the
 * state at the time it was built, so after a change the tests build another one. Several checks go
 * by position, which shifts when a battery line, a warning or a hold adds items.
 */
#include "menubar/QuickMenu.h"

#include "core/VirtualLoop.h"
#include "menubar/Appearance.h"
#include "menubar/ShownMenu.h"
#include "menubar/NowFigures.h"
#include "menubar/PopoverSize.h"
#include "menubar/RecordingServices.h"
#include "menubar/Tone.h"
#include "support/Artifacts.h"
#include "support/Contrast.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using Item = MenuItem;

Item item(const std::string& title, bool checked = false, std::vector<Item> submenu = {})
{
    Item made;
    made.title = title;
    made.checked = checked;
    made.submenu = std::move(submenu);
    return made;
}
// A disabled item, which is how the menu shows text that only informs. The warning test relies on
// this to tell where the warning ends.
Item line(const std::string& title)
{
    Item made = item(title);
    made.enabled = false;
    return made;
}
const Item separator = [] {
    Item made;
    made.separator = true;
    return made;
}();

BatteryReading battery(int percent, double watts, bool onAC, bool charging)
{
    return {.percent = percent, .watts = watts, .onAC = onAC, .charging = charging, .minutesLeft = std::nullopt};
}

Hold hold(const std::string& id, const std::string& reason)
{
    return {.id = id, .reason = reason, .until = std::nullopt, .pid = std::nullopt, .created = Time(), .owner = {},
            .pidStart = std::nullopt};
}

class QuickMenuTest : public ::testing::Test {
protected:
    QuickMenuTest() : services(loop) { services.status = "Sleeps normally"; }

    // The caller owns the menu, and actions found in it are valid only as long as it lives. Tests
    // that look at an action after finding it therefore keep the menu in a variable.
    std::unique_ptr<QMenu> build()
    {
        return QuickMenu::build(services, [this] { ++panelOpened; }, [this] { ++settingsOpened; });
    }
    std::vector<Item> items() { return ShownMenu::items(*build()); }
    // Chooses the item of a fresh menu as a person would.
    void choose(const std::string& title)
    {
        // A failed ASSERT returns from this helper only, so the calling test goes on to its own
        // checks.
        const auto menu = build();
        QAction* action = ShownMenu::find(*menu, title);
        ASSERT_TRUE(action) << title;
        action->trigger();
    }

    VirtualLoop loop;
    RecordingServices services;
    int panelOpened = 0;
    int settingsOpened = 0;
};

TEST_F(QuickMenuTest, TheBatteryLineTellsTheHoursLeftClosedOrWhatTheyWouldBeUnplugged)
{
    struct Case {
        BatteryReading reading;
        std::optional<double> hours;
        std::string line;
    };
    // On mains power a draw of 0.3 W still counts as plugged in, but 0.4 W without charging counts
    // as running down and gives the hours left closed. While charging, 2 W does not. Without an
    // estimate of the hours only the percentage is left, plugged in or not.
    const std::vector<Case> cases = {
        {battery(57, 0, true, true), 3, "57% · ∞ plugged in (3 h if unplugged)"},
        {battery(57, 0.3, true, false), 3, "57% · ∞ plugged in (3 h if unplugged)"},
        {battery(57, 2, true, true), 1.5, "57% · ∞ plugged in (1 h 30 min if unplugged)"},
        {battery(57, 0.4, true, false), 3, "57% · 3 h left closed"},
        {battery(57, 5, false, false), 3, "57% · 3 h left closed"},
        {battery(57, 5, false, false), std::nullopt, "57%"},
        {battery(100, 0, true, false), std::nullopt, "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickMenu::batteryLine(c.reading, c.hours), c.line);
}

// The card and the menu say one figure, rounded once to the card's decimals; one that reads nothing neither says.
TEST_F(QuickMenuTest, TheBatteryLineSaysTheHoursLeftTheCardShows)
{
    services.batteryReading = battery(57, 5, false, false);
    // The minutes come from the rounded figure: 2.34 becomes 2.3, and 0.3 of an hour is 18
    // minutes, where the raw value would give 20. From 9.96 up the card drops the decimal, so 12.5
    // reads 13. 0.05 rounds up to 0.1, or 6 minutes, while 0.04 rounds to nothing and both leave
    // it out.
    const struct {
        double hours;
        std::optional<NowFigures::Figure> card;
        std::string line;
    } cases[] = {
        {2.34, NowFigures::Figure{2.3, 1, "h", "left, lid shut"}, "57% · 2 h 18 min left closed"},
        {9.96, NowFigures::Figure{10, 0, "h", "left, lid shut"}, "57% · 10 h left closed"},
        {12.5, NowFigures::Figure{13, 0, "h", "left, lid shut"}, "57% · 13 h left closed"},
        {0.05, NowFigures::Figure{0.1, 1, "h", "left, lid shut"}, "57% · 6 min left closed"},
        {0.04, std::nullopt, "57%"},
        {0, std::nullopt, "57%"},
    };
    for (const auto& c : cases) {
        services.hours = c.hours;
        const auto figures = NowFigures::card(services).figures;
        // The hours are the second figure of the card, so any other count of figures is taken as
        // no hours shown.
        EXPECT_EQ(figures.size() == 2 ? std::optional(figures[1]) : std::nullopt, c.card) << c.hours;
        EXPECT_EQ(items()[1], line(c.line)) << c.hours;
    }
}

TEST_F(QuickMenuTest, AMacWithoutBatteryOrHoldsGetsTheFixedItemsWithTheModeAndPresetChecked)
{
    services.settings.mode = Mode::auto_;
    services.settings.preset = Preset::balanced;
    services.floorBlocks = false;
    const auto menu = build();
    // These fifteen items are the base that the positions and counts in the other tests build on.
    // With no battery reading, the second place goes directly to the sleep item.
    const std::vector<Item> expected = {
        line("Sleeps normally"),
        item("Let It Sleep Now"),
        separator,
        item("Off"),
        item("When Busy (agents working)", true),
        item("Always", false,
             {item("For 1 Hour"), item("For 3 Hours"), item("For 8 Hours"), separator, item("Until Turned Off")}),
        separator,
        line("When the Lid Is Closed"),
        item("Max Battery"),
        item("Balanced", true),
        item("Full Speed"),
        separator,
        item("Open Quorvello…"),
        item("Settings…"),
        item("Quit Quorvello"),
    };
    EXPECT_EQ(ShownMenu::items(*menu), expected);
    EXPECT_EQ(ShownMenu::find(*menu, "Settings…")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(ShownMenu::find(*menu, "Quit Quorvello")->shortcut(), QKeySequence("Ctrl+Q"));

    choose("Open Quorvello…");
    choose("Settings…");
    EXPECT_EQ(panelOpened, 1);
    EXPECT_EQ(settingsOpened, 1);
    choose("Let It Sleep Now");
    EXPECT_EQ(services.sleepNows, 1);
}

TEST_F(QuickMenuTest, TheModeAndPresetItemsApplyTheirSettingWithSaving)
{
    services.settings.mode = Mode::auto_;
    choose("Off");
    choose("Full Speed");
    // Each choice hands over a whole settings value plus a flag for saving. The second one must
    // carry the mode set by the first, or choosing a preset would undo the mode.
    ASSERT_EQ(services.applied.size(), 2u);
    EXPECT_EQ(services.applied[0].first.mode, Mode::off);
    EXPECT_TRUE(services.applied[0].second);
    EXPECT_EQ(services.applied[1].first.preset, Preset::speed);
    EXPECT_EQ(services.applied[1].first.mode, Mode::off) << "a copy of the settings as they are";
    EXPECT_TRUE(services.applied[1].second);

    // These items sit in the submenu of Always and are still found by title. The hours arrive as
    // minutes, and nullopt stands for no end.
    for (const char* timer : {"For 1 Hour", "For 3 Hours", "For 8 Hours", "Until Turned Off"})
        choose(timer);
    EXPECT_EQ(services.stayAwakeCalls, (std::vector<std::optional<int>>{60, 180, 480, std::nullopt}));
}

// A choice that could not be saved is in force; the menu says so under the status line until the settings are saved.
// The warning that the settings were not saved comes under the status line, on lines no wider than the popover, so
// that the menu stays narrow; it goes once they are saved.
TEST_F(QuickMenuTest, SettingsThatCouldNotBeSavedAreTheLinesUnderTheStatus)
{
    const std::string why =
        "Couldn't save the settings: Read-only file system. The change holds until Quorvello quits.";
    // Set before the choice, so that applying it fails to save. The preset must change all the
    // same.
    services.saveFailure = why;
    choose("Max Battery");
    EXPECT_EQ(services.settings.preset, Preset::longest);
    const auto menu = build();
    const auto shown = ShownMenu::items(*menu);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], line("Sleeps normally"));
    std::string joined;
    // Starts after the status line and stops at the first enabled item. There is no battery
    // reading here, so the disabled lines in between belong to the warning alone.
    std::size_t next = 1;
    const QFontMetrics metrics(QApplication::font(menu.get()));
    for (; next < shown.size() && !shown[next].enabled; ++next) {
        joined += (joined.empty() ? "" : " ") + shown[next].title;
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(shown[next].title)), PopoverSize::width)
            << shown[next].title;
    }
    // Joining the lines with single spaces gives back the exact text, so the wrapping breaks at
    // spaces and loses no word.
    EXPECT_EQ(joined, why);
    EXPECT_GT(next, 2u) << "on more than one line";
    EXPECT_EQ(shown[next], item("Let It Sleep Now"));
    EXPECT_LT(menu->sizeHint().width(), 2 * PopoverSize::width);

    services.saveFailure.reset();
    choose("Balanced");
    EXPECT_EQ(items()[1], item("Let It Sleep Now"));
}

// In the dark look, the lines that say how things stand are drawn flat in the secondary tone, nothing lighter under
// them (an etched copy a pixel down and right read double-struck), and stand out from the menu by 4.5 to 1.
TEST_F(QuickMenuTest, InTheDarkLookTheLinesAreFlatAndRead)
{
    Appearance appearance(loop);
    appearance.apply(AppearanceChoice::dark);
    services.batteryReading = battery(57, 6.0, false, false);
    const auto menu = build();
    // The menu is never opened, so it has to be styled and sized by hand before its picture and
    // the places of its actions can be used.
    menu->ensurePolished();
    menu->adjustSize();
    const QImage shown = menu->grab().toImage();
    testing::keepArtifact(shown, "menubar/quick-menu-dark");
    const QColor secondary = Tones::color(Tone::secondary, menu->palette());
    const QColor background = testing::Contrast::dominant(shown, shown.rect());
    // The first two actions are the status and the battery line, both disabled.
    for (int i = 0; i < 2; ++i) {
        QAction* action = menu->actions()[i];
        SCOPED_TRACE(action->text().toStdString());
        // Within the menu's frame.
        const QRect box = menu->actionGeometry(action) & menu->rect().adjusted(4, 4, -4, -4);
        const auto reading = testing::Contrast::read(shown, box);
        EXPECT_GE(reading.ratio, 4.5) << reading.ink.name().toStdString();
        // Smoothed text gives pixels between the ink and the background, so each pixel must be a
        // mix of those two colours. A lighter copy under the letters would bring in a third colour
        // and fail here.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ASSERT_TRUE(testing::Contrast::mixOf(shown.pixelColor(x, y), secondary, background))
                    << x << "," << y << ": " << shown.pixelColor(x, y).name().toStdString();
    }
}

TEST_F(QuickMenuTest, ATimedAlwaysShowsItsEndChecked)
{
    // The end is written as local time, so the zone and locale are fixed to make the expected text
    // the same on every machine.
    const testing::ScopedEnv zone("TZ", "UTC");
    const testing::ScopedEnv locale("LC_ALL", "C");
    services.settings.mode = Mode::on;
    services.alwaysUntil = fromUnixSeconds(1'700'000'000);   // 22:13 UTC
    // Place 5 is Always: the status, the sleep item, a separator, Off and When Busy come before
    // it.
    const auto always = items()[5];
    EXPECT_EQ(always.title, "Always, Until 22:13");
    EXPECT_TRUE(always.checked);

    services.alwaysUntil.reset();
    EXPECT_EQ(items()[5].title, "Always") << "Always until turned off";
    EXPECT_TRUE(items()[5].checked);
}

TEST_F(QuickMenuTest, TheBatteryFloorOffersGoingBelowItThenStoppingThereAgain)
{
    services.settings.batteryFloor = 20;
    // At 18% the charge is under the floor of 20, and the battery line moves the floor item to the
    // third place.
    services.batteryReading = battery(18, 6, false, false);
    services.hours = 2;
    services.floorBlocks = true;
    auto shown = items();
    EXPECT_EQ(shown[1], line("18% · 2 h left closed"));
    EXPECT_EQ(shown[2], item("Keep Going Below 20%"));
    choose("Keep Going Below 20%");
    EXPECT_EQ(services.floorOverrides, std::vector<bool>{true});

    // The test lifts the block itself. The override from the choice above stays in force, so the
    // item now offers the way back.
    services.floorBlocks = false;
    shown = items();
    EXPECT_EQ(shown[2], item("Stop at 20% Again"));
    choose("Stop at 20% Again");
    EXPECT_FALSE(services.floorOverridden);
    EXPECT_EQ(services.evaluations, 1) << "decided again at once";
    EXPECT_EQ(items()[2], item("Let It Sleep Now")) << "neither floor item now";
}

TEST_F(QuickMenuTest, TheRetryForAppsNotPutBackDoesNothingWhileClosedAndHolding)
{
    services.notPutBack = {"Safari", "R&D Tool"};
    EXPECT_EQ(items()[1], item("Couldn't Put Back Safari, R&D Tool, Try Again"));
    // The item stays in the menu and can be chosen, but nothing is restored. Both conditions are
    // needed for that: below, the lid is still closed and ending the holding alone lets the retry
    // through.
    services.isLidClosed = true;
    services.isHolding = true;
    choose("Couldn't Put Back Safari, R&D Tool, Try Again");
    EXPECT_EQ(services.restores, 0);
    services.isHolding = false;
    choose("Couldn't Put Back Safari, R&D Tool, Try Again");
    EXPECT_EQ(services.restores, 1);
}

TEST_F(QuickMenuTest, EachHoldGetsItsEndItemAfterASeparatorTitlesShownLiterally)
{
    services.holdList = {hold("aaaa0001", "Claude Code"), hold("bbbb0002", "R&D")};
    services.status = "Awake: build & test";
    const auto menu = build();
    const auto shown = ShownMenu::items(*menu);
    // The fifteen fixed items, one for each of the two holds, and one more separator. The holds
    // come after the separator that follows the presets, at places 12 and 13.
    ASSERT_EQ(shown.size(), 18u);
    EXPECT_EQ(shown[0], line("Awake: build & test"));
    EXPECT_EQ((std::vector<Item>(shown.begin() + 11, shown.begin() + 15)),
              (std::vector<Item>{separator, item("End “Claude Code”"), item("End “R&D”"), separator}));
    // Qt reads a single & in an action's text as the mark of a shortcut letter, so it is doubled
    // to be shown as it is. The lookup still takes the title as a person reads it.
    EXPECT_EQ(ShownMenu::find(*menu, "End “R&D”")->text(), "End “R&&D”") << "no mnemonic";
    testing::keepArtifact(menu->grab().toImage(), "menubar/quick-menu-holds");

    choose("End “R&D”");
    // The hold is released by its id, not by the reason shown in the title.
    EXPECT_EQ(services.releasedHolds, std::vector<std::string>{"bbbb0002"});
    EXPECT_EQ(items().size(), 17u) << "the other hold stays";
}

} // namespace
} // namespace quorvello
