/*
 * Checks which single notice is shown when several conditions hold, and what its button does. The
 * tests set conditions on the recording services, ask for the top notice, run its action and read
 * back what the services recorded. The notice is worked out anew at each call, so a changed
 * condition shows at once. A receipt is in place from the start, which makes the summary of the
 * lid-closed period the notice left over when nothing ranks above it.
 */
#include "menubar/NowNotices.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// The notices on recording services; the summary of a lid-closed period that opened a minute ago is in place.
class NowNoticesTest : public ::testing::Test {
protected:
    NowNoticesTest() : services(loop), ui(std::make_shared<UIState>(loop))
    {
        receipt.closedAt = Time(std::chrono::seconds(1'750'000'000));
        receipt.openedAt = receipt.closedAt + 40min;
        // The services get a copy, so tests that want another receipt have to change
        // services.receipt and not the fixture's own member.
        services.receipt = receipt;
        services.receiptText = "Ran 40 min · used 3%";
    }

    std::optional<Notice> top() { return NowNotices::top(services, *ui); }
    std::string text() { return top() ? top()->text : "(none)"; }
    // Runs the action of whatever notice is on top at that moment, so a test must have its
    // condition in first place. A failed ASSERT leaves this helper, not the test.
    void click()
    {
        const auto notice = top();
        ASSERT_TRUE(notice && notice->action);
        notice->action();
    }

    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    Receipt receipt;
};

TEST_F(NowNoticesTest, TheFirstConditionThatHoldsGivesTheNotice)
{
    // All conditions are raised together; the steps then take away the one on top and expect the
    // next in rank.
    services.settings.batteryFloor = 20;
    services.isWakeReady = false;
    services.offOutside = true;
    services.notPutBack = {"A", "B"};
    services.floorBlocks = true;
    services.floorOverridden = true;
    services.warningText = "The watchdog isn't running.";
    services.hotspot = true;
    services.receipt->offlineSeconds = 61;

    // Each step clears the condition of the step before, so the rows depend on their order. The
    // receipt goes from 61 to 60 offline seconds: the hotspot advice needs more than 60, and at
    // exactly 60 the plain summary takes over.
    const struct {
        std::function<void()> clearPrevious;
        const char* text;
        const char* button;
        bool warning;
    } steps[] = {
        {[] {}, "Needs your password once more to finish updating.", "Set Up", false},
        {[&] { services.isWakeReady = true; },
         "Sleep was switched off outside Quorvello, so this Mac won't sleep with the lid shut.", "Turn On", false},
        {[&] { services.offOutside = false; }, "Couldn't put back A, B yet.", "Try Again", false},
        {[&] { services.notPutBack.clear(); }, "At your 20% battery limit, so it sleeps with the lid shut.",
         "Keep Going", false},
        {[&] { services.floorBlocks = false; }, "Going below 20% until you plug in.", "Undo", false},
        {[&] { services.floorOverridden = false; }, "The watchdog isn't running.", "OK", true},
        {[&] { services.warningText.reset(); },
         "Lost the internet with the lid shut: set Wi‑Fi › Ask to join hotspots to Automatic.", "Open", false},
        {[&] { services.receipt->offlineSeconds = 60; }, "While the lid was shut: Ran 40 min · used 3%", "OK", false},
        {[&] { services.receipt.reset(); }, nullptr, nullptr, false},
    };
    for (const auto& step : steps) {
        step.clearPrevious();
        const auto notice = top();
        // A null text marks the last step, where no notice may be left.
        if (!step.text) {
            EXPECT_FALSE(notice) << notice->text;
            continue;
        }
        ASSERT_TRUE(notice) << step.text;
        EXPECT_EQ(notice->text, step.text);
        EXPECT_EQ(notice->button, step.button);
        EXPECT_EQ(notice->warning, step.warning) << step.text;
    }
}

TEST_F(NowNoticesTest, SetUpRunsTheSetupWithThePopoverPinned)
{
    services.isWakeReady = false;
    bool pinnedDuringSetup = false;
    // The pin is read from inside the setup, as looking after click() couldn't tell whether it was
    // set before the setup began.
    services.onRunSetup = [&] { pinnedDuringSetup = ui->pinned.get(); };
    click();
    EXPECT_EQ(services.setupRuns, 1);
    EXPECT_TRUE(pinnedDuringSetup);
    loop.advance(500ms);
    EXPECT_FALSE(ui->pinned.get()) << "unpinned half a second after the setup";
}

TEST_F(NowNoticesTest, TurnOnDecidesAgainOnceSleepIsOnElseSaysWhatToRun)
{
    services.offOutside = true;
    click();
    EXPECT_EQ(services.sleepForcedOn, 1);
    EXPECT_EQ(services.evaluations, 1);
    EXPECT_FALSE(services.warningText);

    // Now the switch fails: the evaluation count stays at 1 from the first click, and the warning
    // names the command to run by hand.
    services.sleepComesOn = false;
    click();
    EXPECT_EQ(services.evaluations, 1);
    EXPECT_EQ(services.warningText, "Couldn't switch sleep back on. Run: sudo pmset -a disablesleep 0");
    EXPECT_EQ(text(), "Sleep was switched off outside Quorvello, so this Mac won't sleep with the lid shut.")
        << "the switch keeps precedence over the warning while sleep stays off";
}

TEST_F(NowNoticesTest, TryAgainPutsAppsBackUnlessTheClosedMacIsHeldAwake)
{
    services.notPutBack = {"Slack"};
    // The last value is the running total of restores. It grows by one for the first three pairs
    // and stays at 3 for the fourth, where the lid is closed and the Mac is held awake.
    for (const auto& [closed, holding, restores] : {std::tuple{false, false, 1}, {true, false, 2}, {false, true, 3},
                                                   {true, true, 3}}) {
        services.isLidClosed = closed;
        services.isHolding = holding;
        click();
        EXPECT_EQ(services.restores, restores) << closed << holding;
    }
}

TEST_F(NowNoticesTest, KeepGoingOverridesTheFloorAndUndoTakesItBack)
{
    services.settings.batteryFloor = 15;
    services.floorBlocks = true;
    click();
    EXPECT_EQ(services.floorOverrides, std::vector<bool>{true});
    // The block ranks above the override, so it has to go before the "Going below" notice and its
    // Undo button can show.
    services.floorBlocks = false;
    EXPECT_EQ(text(), "Going below 15% until you plug in.");
    click();
    EXPECT_FALSE(services.floorOverridden);
    // The count covers both clicks, so overriding the floor adds no evaluation of its own and
    // undoing it adds one.
    EXPECT_EQ(services.evaluations, 1);
    EXPECT_EQ(services.floorOverrides.size(), 1u) << "undone by setting the choice, not by overriding again";
    EXPECT_NE(text(), "Going below 15% until you plug in.");
}

TEST_F(NowNoticesTest, TheWarningIsClearedWithOK)
{
    services.warningText = "Something went wrong.";
    click();
    EXPECT_FALSE(services.warningText);
}

TEST_F(NowNoticesTest, OpenShowsTheWiFiSettingsAndSilencesTheHotspotAdviceForGood)
{
    services.hotspot = true;
    // Well above the 60 seconds the hotspot advice needs.
    services.receipt->offlineSeconds = 600;
    click();
    EXPECT_EQ(services.openedURLs,
              std::vector<std::string>{"x-apple.systempreferences:com.apple.wifi-settings-extension"});
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_TRUE(services.applied[0].first.hotspotAutomatic);
    EXPECT_TRUE(services.applied[0].second);
    // The hotspot flag and the offline time are unchanged here; the setting just applied is what
    // silences the advice and lets the summary through.
    EXPECT_EQ(text(), "While the lid was shut: Ran 40 min · used 3%");
}

TEST_F(NowNoticesTest, TheSummaryNamesTheAgentAndStaysDismissed)
{
    services.receipt->agentName = "Claude Code";
    EXPECT_EQ(text(), "While the lid was shut: Claude Code · Ran 40 min · used 3%");
    click();
    // The dismissal is stored as the closing time in seconds since the epoch, which ties it to
    // this one period.
    EXPECT_EQ(services.userDefaults.at("dismissedReceipt"), Json(1'750'000'000.0));
    EXPECT_FALSE(top());

    // Another period, or a stored time more than a second away, shows again; within a second it stays dismissed.
    for (const auto& [stored, shows] : {std::pair{Json(1'750'000'000.9), false}, {Json(1'750'000'001.5), true},
                                        {Json("1750000000"), true}}) {
        // The period closed at 1'750'000'000: a stored time 0.9 s later still counts as the same
        // one, 1.5 s later doesn't. A string isn't taken for a time, even with the right digits.
        services.userDefaults.insert_or_assign("dismissedReceipt", stored);
        EXPECT_EQ(top().has_value(), shows) << stored.dump();
    }
}

} // namespace
} // namespace quorvello
