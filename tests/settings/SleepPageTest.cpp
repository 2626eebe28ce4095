/*
 * Tests the Sleep tab's form: the choices its pickers offer, the battery floor's slider, and the
 * controls for waking at a set time. Tests change the services' settings directly and call
 * changed() and turn() to bring the form up to date, or work a control and read what the services
 * recorded. Ordinary settings arrive in applied, wake times in wakes and phone checks in checkIns.
 * Showing or refreshing the form must not record anything by itself. The clock is virtual and
 * starts two minutes before seven, which the wake tests depend on.
 */
#include "settings/SleepPage.h"

#include "FormPageTest.h"

#include "core/IsoTime.h"

#include <QTest>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::named;

// The Sleep tab on recording services, at 06:58 in the morning.
class SleepPageTest : public testing::FormPageTest<SleepPage> {
protected:
    SleepPageTest() : FormPageTest(*IsoTime::parse("2025-03-01T06:58:00Z")) {}

    // The entries as a person reads them, from top to bottom.
    static QStringList choices(PickerRow* picker)
    {
        QStringList titles;
        for (int i = 0; i < picker->control()->count(); ++i)
            titles.append(picker->control()->itemText(i));
        return titles;
    }
    StepSlider* floor() { return page->findChild<StepSlider*>(); }
};

TEST_F(SleepPageTest, ThePickersOfferTheUsualChoicesAndTheCurrentOneInOrder)
{
    struct Case {
        int wakeFor;
        QStringList offered;
    };
    // The usual choices are 15, 30, 60 and 120 minutes, and the current value is put in where it
    // belongs by size. 100 minutes is 1.67 hours, so it reads 1.7 hours and stands before 2 hours.
    const Case cases[] = {
        {45, {"15 min", "30 min", "45 min", "60 min", "2 hours"}},
        {1440, {"15 min", "30 min", "60 min", "2 hours", "24 hours"}},
        {100, {"15 min", "30 min", "60 min", "1.7 hours", "2 hours"}},
        {5, {"5 min", "15 min", "30 min", "60 min", "2 hours"}},
    };
    // The stay-awake row is shown only while a wake time is set.
    services.settings.wakeAt = unixSeconds(loop.now() + 12h);
    services.settings.quietMinutes = 45;
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wakeFor);
        services.settings.wakeForMinutes = c.wakeFor;
        // The settings were changed directly, so the form has to be told before it can show them.
        services.changed();
        turn();
        PickerRow* wakeFor = row<PickerRow>("Then stay awake for");
        EXPECT_EQ(choices(wakeFor), c.offered);
        EXPECT_EQ(wakeFor->value(), c.wakeFor);
    }
    PickerRow* quiet = row<PickerRow>("After nothing happens for");
    EXPECT_EQ(choices(quiet), (QStringList{"1 min", "2 min", "5 min", "10 min", "20 min", "30 min", "45 min", "60 min"}));
    EXPECT_EQ(quiet->control()->currentText(), "45 min");
    EXPECT_TRUE(services.applied.empty()) << "showing writes nothing";

    // A change of index made by code does not emit activated, so the test sends the signal a
    // person's pick would. Entry 2 is 5 min.
    emit quiet->control()->activated(2);
    turn();
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_EQ(services.applied[0].first.quietMinutes, 5);
    // 45 was offered only because it was the current value, so it leaves the list once another is
    // picked.
    EXPECT_FALSE(choices(quiet).contains("45 min"));

    services.settings.sleepWhenDone = false;
    services.changed();
    turn();
    EXPECT_FALSE(shows("After nothing happens for"));
}

// A change that cannot be saved is in force, and the top of the form says so for as long as the settings are not on
// disk, whichever change it was.
TEST_F(SleepPageTest, AChangeThatCannotBeSavedIsWarnedOfUntilTheSettingsAreSaved)
{
    const QString why = "Couldn't save the settings: No space left on device. The change holds until Quorvello quits.";
    services.settings.quietMinutes = 10;
    show();
    // Set after showing, so the failure meets the pick below and not the opening of the form.
    services.saveFailure = why.toStdString();
    PickerRow* quiet = row<PickerRow>("After nothing happens for");
    emit quiet->control()->activated(2);
    turn();
    EXPECT_TRUE(shows(why));
    // The change holds although saving failed: both the settings and the picker have moved from 10
    // to 5.
    EXPECT_EQ(services.settings.quietMinutes, 5);
    EXPECT_EQ(quiet->value(), 5);

    // Saved at a later tick.
    services.saveFailure.reset();
    // The warning follows the unsaved state, so it must be cleared as well as the cause, and the
    // form told.
    services.unsaved.reset();
    services.changed();
    turn();
    EXPECT_FALSE(shows(why));
}

TEST_F(SleepPageTest, TheFloorReadsNeverAtZeroAndTheSliderStoresWholeSteps)
{
    services.settings.batteryFloor = 0;
    show();
    EXPECT_TRUE(shows("Never"));
    auto* warning = named<TextLabel>(*page, "It keeps going until the battery runs out.");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisibleTo(page.get()));
    EXPECT_EQ(warning->tone(), Tone::orange);

    // One key press is one step of 5, so the floor goes from 0 to 5 and the warning about running
    // out disappears.
    QTest::keyClick(floor(), Qt::Key_Right);
    turn();
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_EQ(services.applied[0].first.batteryFloor, 5);
    EXPECT_TRUE(shows("5%"));
    EXPECT_FALSE(warning->isVisibleTo(page.get()));

    services.settings.batteryFloor = 60;
    services.changed();
    turn();
    EXPECT_TRUE(shows("60%"));
    EXPECT_EQ(floor()->value(), floor()->maximum()) << "at its end";
    EXPECT_EQ(services.applied.size(), 1u) << "a floor above the slider's range is not written back";
    // The step counts from where the slider stands, its end at 50, and not from the stored 60. One
    // step of 5 to the left therefore stores 45, not 55.
    QTest::keyClick(floor(), Qt::Key_Left);
    EXPECT_EQ(services.applied.back().first.batteryFloor, 45) << "moving it loosens the floor";
}

TEST_F(SleepPageTest, WakingAtASetTimeTakesTheNextSevenOClockMoreThanAMinuteAhead)
{
    struct Case {
        const char* now;
        const char* wake;
    };
    // At 06:58:00 seven is two minutes off and is taken. At 06:59:30 it is only 30 seconds off,
    // too close, so the wake moves to the next day.
    const Case cases[] = {{"2025-03-01T06:58:00Z", "2025-03-01T07:00:00Z"},
                          {"2025-03-01T06:59:30Z", "2025-03-02T07:00:00Z"}};
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        loop.advance(*IsoTime::parse(c.now) - loop.now());
        // The switch must be off again before each case, or the click would cancel the wake
        // instead of setting one.
        services.settings.wakeAt.reset();
        services.changed();
        turn();
        services.wakes.clear();
        row<ToggleRow>("Wake at a set time")->control()->click();
        ASSERT_EQ(services.wakes.size(), 1u);
        EXPECT_EQ(services.wakes[0].first, IsoTime::parse(c.wake));
        EXPECT_EQ(services.wakes[0].second, std::nullopt);
    }
    turn();
    EXPECT_TRUE(shows("Wake at"));
    EXPECT_EQ(row<TimeRow>("Wake at")->control()->time(), QTime(7, 0));
    row<ToggleRow>("Wake at a set time")->control()->click();
    // Turning the switch off sends an empty pair: no wake time and no stay-awake time.
    EXPECT_EQ(services.wakes.back(), (std::pair<std::optional<Time>, std::optional<int>>{}));
    turn();
    EXPECT_FALSE(shows("Wake at"));
    EXPECT_FALSE(shows("Then stay awake for"));
}

TEST_F(SleepPageTest, ATimePickedAtOrBeforeThePresentMinuteMeansTomorrow)
{
    struct Case {
        QTime picked;
        const char* wake;
    };
    // The present is 06:58:20. Picking 06:58 means a moment 20 seconds gone, so it moves to
    // tomorrow, as 06:30 does. 06:59 stays today although it is just 40 seconds ahead; the margin
    // of a minute used by the switch does not apply to a picked time.
    const Case cases[] = {{QTime(6, 58), "2025-03-02T06:58:00Z"},
                          {QTime(6, 30), "2025-03-02T06:30:00Z"},
                          {QTime(6, 59), "2025-03-01T06:59:00Z"},
                          {QTime(23, 15), "2025-03-01T23:15:00Z"}};
    services.settings.wakeAt = unixSeconds(*IsoTime::parse("2025-03-01T09:00:00Z"));
    loop.advance(20s);
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wake);
        row<TimeRow>("Wake at")->control()->setTime(c.picked);
        ASSERT_FALSE(services.wakes.empty());
        EXPECT_EQ(services.wakes.back().first, IsoTime::parse(c.wake));
        EXPECT_EQ(services.wakes.back().second, std::nullopt) << "the stay-awake time is kept";
    }
}

TEST_F(SleepPageTest, WithoutTheWakeCommandsAllowedTheWakeControlsShowTheirValuesDisabledAndSetUpIsOffered)
{
    // Values are stored while the wake commands are not allowed, so the form has to show them
    // without letting them be switched.
    services.isWakeReady = false;
    services.settings.wakeAt = unixSeconds(*IsoTime::parse("2025-03-01T08:30:00Z"));
    services.settings.checkInMinutes = 30;
    show();
    auto* wakeAt = row<ToggleRow>("Wake at a set time");
    EXPECT_TRUE(wakeAt->isOn());
    EXPECT_FALSE(wakeAt->control()->isEnabled());
    auto* checkIn = row<PickerRow>("Check for a wake from your phone");
    EXPECT_EQ(checkIn->control()->currentText(), "Every 30 min");
    EXPECT_FALSE(checkIn->control()->isEnabled());
    EXPECT_EQ(choices(checkIn), (QStringList{"Never", "Every 15 min", "Every 30 min", "Every hour"}));
    auto* time = row<TimeRow>("Wake at");
    EXPECT_TRUE(time->control()->isEnabled()) << "a wake already set can still be moved";
    EXPECT_EQ(time->control()->time(), QTime(8, 30));
    EXPECT_TRUE(shows("Needs Set Up to run once more after this update."));

    // Plays the part of a setup that succeeds. The following turn lets the form notice, drop the
    // notice and enable the same controls again.
    services.onRunSetup = [&] { services.isWakeReady = true; };
    named<QAbstractButton>(*page, "Set Up")->click();
    EXPECT_EQ(services.setupRuns, 1);
    turn();
    EXPECT_FALSE(shows("Needs Set Up to run once more after this update."));
    EXPECT_TRUE(wakeAt->control()->isEnabled());
    EXPECT_TRUE(checkIn->control()->isEnabled());

    // Entry 3 is Every hour, handed over as 60 minutes.
    emit checkIn->control()->activated(3);
    EXPECT_EQ(services.checkIns, std::vector<int>{60});
}

} // namespace
} // namespace quorvello
