/*
 * Drives a toggle, picker, value, time and slider row on a shown form page and checks which
 * operations reach the rows' callbacks. The fixture hooks the toggle, picker, time and slider
 * callbacks to one shared list of strings, so a test can compare the whole history of writes,
 * order included. Tests first put values in with showValue, then act through the Qt controls or
 * read them back.
 */
#include "settings/Form.h"
#include "settings/FormRows.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// A form with one of each row, shown 320 wide; what a person's actions write is recorded.
class FormKitTest : public ::testing::Test {
protected:
    // The state's jobs are run by a function that calls them directly, so the tests need not wait
    // for another thread.
    FormKitTest() : services(loop), state(services, loop, [](std::function<void()> job) { job(); })
    {
        auto* section = page.addSection(new FormSection("Header", "A footer that explains the section."));
        toggle = section->add(new ToggleRow("A toggle"));
        picker = section->add(new PickerRow("A picker"));
        value = section->add(new ValueRow("A value"));
        time = section->add(new TimeRow("A time"));
        // add returns the FormRow around the slider, not the slider, so the slider is looked up
        // again as its child.
        slider = page.addSection(new FormSection)->add(new FormRow(new StepSlider(0, 50, 5)))
                     ->findChild<StepSlider*>();
        toggle->onToggle = [this](bool on) { written.push_back("toggle " + std::to_string(on)); };
        picker->onPick = [this](int v) { written.push_back("pick " + std::to_string(v)); };
        // Hours and minutes are written without padding, so 6:05 is recorded as "time 6:5".
        time->onPick = [this](int h, int m) { written.push_back("time " + std::to_string(h) + ":" + std::to_string(m)); };
        slider->onMove = [this](int v) { written.push_back("slide " + std::to_string(v)); };
        page.setFixedSize(320, 400);
        page.show();
        loop.advance(0s);
        testing::settle();
    }

    // The order of these members matters: services refers to loop, state to both, and page to
    // services and state. Destruction runs backwards, so page goes first.
    VirtualLoop loop;
    RecordingServices services;
    SettingsState state;
    FormPage page{services, state};
    ToggleRow* toggle;
    PickerRow* picker;
    ValueRow* value;
    TimeRow* time;
    StepSlider* slider;
    std::vector<std::string> written;
};

TEST_F(FormKitTest, ShowingASettingNeverWritesItEvenWhereTheControlCannotHoldIt)
{
    toggle->showValue(true);
    const std::vector<PickerRow::Choice> minutes{{1, "1 min"}, {5, "5 min"}, {45, "45 min"}};
    picker->showValue(minutes, 45);
    // The list is replaced while 45, which the new one lacks, is the current choice. Refilling a
    // combo box can move its current index, and that must not count as a pick.
    picker->showValue({{1, "1 min"}, {5, "5 min"}}, 5);
    time->showValue(7, 30);
    slider->showValue(60);
    value->showValue("60%");
    testing::settle();
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(picker->value(), 5);
    EXPECT_EQ(picker->control()->currentText(), "5 min");
    EXPECT_EQ(time->control()->time(), QTime(7, 30));
    // The slider's raw value is compared with its own maximum and only stepValue with 50, so the
    // check does not assume that raw positions count in setting units.
    EXPECT_EQ(slider->value(), slider->maximum()) << "60 stands at the end of 0 to 50";
    EXPECT_EQ(slider->stepValue(), 50);
    testing::keepArtifact(page.grab().toImage(), "settings/form-kit");

    picker->showValue({{1, "1 min"}, {5, "5 min"}}, 3);
    EXPECT_EQ(picker->value(), std::nullopt) << "no choice holds 3";
}

TEST_F(FormKitTest, OnlyAPersonsActionWritesAndThenOnlyWhatItChose)
{
    picker->showValue({{15, "15 min"}, {30, "30 min"}, {60, "60 min"}}, 30);
    slider->showValue(15);
    toggle->control()->click();
    // Each key moves one step of 5 from the 15 shown: right to 20, left to 15, left to 10.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Left);
    // Emitting activated by hand stands for a person's choice and leaves the combo box's index
    // alone. Index 2 is 60 and is written; index 1 is 30, still the value given to showValue, so
    // it is not.
    emit picker->control()->activated(2);
    emit picker->control()->activated(1);
    time->control()->setTime(QTime(6, 5));
    EXPECT_EQ(written, (std::vector<std::string>{"toggle 1", "slide 20", "slide 15", "slide 10", "pick 60",
                                                "time 6:5"}))
        << "picking the value shown writes nothing";
}

TEST_F(FormKitTest, TheSliderStandsOnItsNearestStep)
{
    // 22 is 2 from 20 and 3 from 25, so it goes down; 23 goes up for the same reason. -5 and 80
    // lie outside the range and stop at its ends.
    for (const auto& [stored, shown] : std::vector<std::pair<int, int>>{{0, 0}, {22, 20}, {23, 25}, {-5, 0}, {80, 50}}) {
        slider->showValue(stored);
        EXPECT_EQ(slider->stepValue(), shown) << stored;
    }
    EXPECT_EQ(written, std::vector<std::string>{});
}

// One notch of a mouse wheel over the control, away from the person (up) or toward them: whether the control took
// it. One it leaves Qt offers to what holds it, up to the page, which scrolls.
bool wheelTaken(QWidget& control, bool up)
{
    const QPointF at = QRectF(control.rect()).center();
    // Qt counts wheel angles in eighths of a degree, so 120 is a usual notch of 15 degrees,
    // positive for up.
    QWheelEvent notch(at, control.mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent returns only after the event was handled, so the event can live on the stack and
    // its accepted flag can be read next.
    QApplication::sendEvent(&control, &notch);
    return notch.isAccepted();
}

TEST_F(FormKitTest, TheWheelOverAControlChangesNothingAndIsLeftForThePage)
{
    // Each control starts away from its ends, so a notch in either direction would have somewhere
    // to go and a change would show.
    picker->showValue({{1, "1 min"}, {5, "5 min"}, {45, "45 min"}}, 5);
    slider->showValue(25);
    time->showValue(7, 30);
    for (QWidget* control : std::initializer_list<QWidget*>{picker->control(), slider, time->control()})
        for (const bool up : {true, false})
            EXPECT_FALSE(wheelTaken(*control, up)) << control->metaObject()->className() << (up ? " up" : " down");
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_EQ(picker->control()->currentText(), "5 min");
    EXPECT_EQ(slider->stepValue(), 25);
    EXPECT_EQ(time->control()->time(), QTime(7, 30));
}

} // namespace
} // namespace quorvello
