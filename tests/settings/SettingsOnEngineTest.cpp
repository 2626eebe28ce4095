/*
 * Opens the real settings page on a started engine and clicks through every tab, to show that
 * merely looking changes nothing on disk. A configuration is written before the engine starts, the
 * page is shown, each topic's form is built in turn, and the page is hidden. The settings file
 * must then read exactly as it did at the beginning.
 */
#include "settings/SettingsPage.h"

#include "engine/EngineTest.h"
#include "menubar/EngineServices.h"
#include "platform/StateFiles.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::shownNames;

// The settings page on an active engine of its own, reading and writing the state folder as the app does.
struct SettingsOnEngineTest : testing::EngineTest {
    // One turn of the app's loop: the engine's notices, then Qt's own posted work.
    void turn()
    {
        loop.advance(0s);
        testing::settle();
    }
};

TEST_F(SettingsOnEngineTest, OpeningEveryTabWritesNothingEvenWhereAControlCannotHoldTheStoredValue)
{
    Config stored;
    // 60 lies beyond the end of the floor's slider, and 45 is not among the usual stay-awake
    // choices.
    stored.batteryFloor = 60;
    stored.quietMinutes = 45;
    stored.wakeForMinutes = 45;
    stored.lockOnClose = true;
    stored.screenOffNoLock = true;
    stored.checkInMinutes = 15;
    stored.wakeAt = unixSeconds(now() + 20h);
    ASSERT_TRUE(StateFiles::writeDurably(*stored.encoded(), Config::file()));
    const std::string before = testing::readText(Config::file());

    const auto engine = start(false);
    EngineServices services(engine);
    auto ui = std::make_shared<UIState>(loop);
    SettingsPage page(services, *ui, loop, {.back = [] {}, .quit = [] {}}, nullptr,
                      [](std::function<void()> job) { job(); });
    page.setFixedSize(320, 620);
    page.show();
    turn();
    for (const SettingsTopicLook& look : settingsTopics) {
        SCOPED_TRACE(look.title);
        page.tabs().tab(look.topic)->click();
        turn();
        const QStringList shown = shownNames(*page.view().form());
        if (look.topic == SettingsTopic::lid) {
            EXPECT_EQ(page.view().form()->findChild<PickerRow*>()->control()->currentText(), "Off, locks");
        } else if (look.topic == SettingsTopic::sleep) {
            EXPECT_TRUE(shown.contains("60%"));
            // The slider stops at its end while the text still reads 60%. If setting its position
            // counted as an edit, the lower value would reach the file.
            auto* floor = page.view().form()->findChild<StepSlider*>();
            EXPECT_EQ(floor->value(), floor->maximum());
            int fortyFives = 0;
            for (PickerRow* picker : page.view().form()->findChildren<PickerRow*>())
                fortyFives += picker->control()->currentText() == "45 min";
            EXPECT_EQ(fortyFives, 2) << "the quiet time and the time to stay awake";
        }
        testing::keepArtifact(page.grab().toImage(), "settings/tab-" + QString(look.title).toLower().toStdString());
    }
    // Hiding is part of the check, because closing the page stores a pending topic edit; here
    // nothing was edited.
    page.hide();
    turn();
    EXPECT_EQ(testing::readText(Config::file()), before);
    // The engine's settings in memory must be untouched too, not just the file.
    EXPECT_EQ(engine->config->batteryFloor, 60);
}

} // namespace
} // namespace quorvello
