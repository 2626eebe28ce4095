/*
 * Checks the Lid tab in both directions: fields set on the services and the state must show as the
 * right rows and texts, and picks and clicks must store the right settings. show() builds a new
 * page that reads the fields as they stand, while a page already open follows through
 * services.changed() and turn(). What the page stored is read from services.applied or
 * services.settings.
 */
#include "settings/LidPage.h"

#include "FormPageTest.h"

namespace quorvello {
namespace {

using testing::named;

// The Lid tab on recording services.
class LidPageTest : public testing::FormPageTest<LidPage> {
protected:
    // Looked up again on each call, because show() replaces the page and the old rows go with it.
    PickerRow* screen() { return row<PickerRow>("Screen"); }
};

// Must equal the page's text in full, since the lookup in the list of shown names compares whole
// strings.
constexpr const char* warning = "Your Mac locks as soon as its screen turns off, so this will probably lock it.";

TEST_F(LidPageTest, TheScreenPickerReadsBothSettingsAndWritesBothInOneStore)
{
    struct Case {
        bool lockOnClose;
        bool screenOffNoLock;
        const char* shown;
    };
    // Two flags make four states but only three choices: once lockOnClose is set, screenOffNoLock
    // makes no difference to what is shown.
    const Case cases[] = {{false, false, "Dark, no lock"},
                          {false, true, "Off, no lock (experimental)"},
                          {true, false, "Off, locks"},
                          {true, true, "Off, locks"}};
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        services.settings.lockOnClose = c.lockOnClose;
        services.settings.screenOffNoLock = c.screenOffNoLock;
        services.changed();
        turn();
        EXPECT_EQ(screen()->control()->currentText(), c.shown);
        // The row is expected to exist in each case and only to be hidden, so the pointer is used
        // without a check for null.
        EXPECT_EQ(row<ValueRow>("Your Mac locks")->isVisibleTo(page.get()), c.lockOnClose);
    }
    EXPECT_TRUE(services.applied.empty()) << "showing writes nothing";

    struct Pick {
        int index;
        bool lockOnClose;
        bool screenOffNoLock;
    };
    for (const Pick& pick : {Pick{0, false, false}, Pick{1, false, true}, Pick{2, true, false}}) {
        SCOPED_TRACE(pick.index);
        // Both flags start out true, which shows as index 2. Index 0 then has to clear both, and
        // index 1 has to clear lockOnClose while keeping the other.
        services.settings.lockOnClose = true;
        services.settings.screenOffNoLock = true;
        services.settings.preset = Preset::speed;
        services.changed();
        turn();
        // Cleared only after the page has followed the new settings, so whatever is in the list
        // next comes from the pick.
        services.applied.clear();
        emit screen()->control()->activated(pick.index);
        // Picking what is already shown stores nothing, so screenOffNoLock stays true underneath
        // instead of being cleared by the pair that belongs to index 2.
        if (pick.index == 2) {
            EXPECT_TRUE(services.applied.empty()) << "the choice shown already";
            continue;
        }
        // One store for both flags means that no Config with only one of them changed ever reaches
        // the services.
        ASSERT_EQ(services.applied.size(), 1u);
        const Config& stored = services.applied[0].first;
        EXPECT_EQ(stored.lockOnClose, pick.lockOnClose);
        EXPECT_EQ(stored.screenOffNoLock, pick.screenOffNoLock);
        EXPECT_EQ(stored.preset, Preset::speed) << "nothing else changed";
        EXPECT_TRUE(services.applied[0].second);
    }
}

TEST_F(LidPageTest, TheLockWarningNeedsTheScreenOffSettingAndAGraceOfExactlyZero)
{
    // An empty grace means it is not known, 0 that the Mac locks immediately, and 300 reads "After
    // 5 minutes". locks is null where the row must not show at all.
    struct Case {
        bool lockOnClose;
        bool screenOffNoLock;
        std::optional<std::int64_t> grace;
        bool warns;
        const char* locks;
    };
    // An unknown grace must not be taken for zero, so it gives no warning. With both flags set the
    // warning still shows, although the picker then stands on "Off, locks".
    const Case cases[] = {
        {false, true, 0, true, nullptr},          {false, true, std::nullopt, false, nullptr},
        {false, true, 5, false, nullptr},         {false, false, 0, false, nullptr},
        {true, true, 0, true, "Immediately"},     {true, false, 0, false, "Immediately"},
        {true, false, std::nullopt, false, "Unknown"}, {true, false, 300, false, "After 5 minutes"},
    };
    for (const Case& c : cases) {
        // The leading colons are needed: inside quorvello a plain testing finds the project's own
        // namespace, not GoogleTest's. The cases have no names, so their inputs are printed.
        SCOPED_TRACE(::testing::PrintToString(std::make_tuple(c.lockOnClose, c.screenOffNoLock, c.grace)));
        services.settings.lockOnClose = c.lockOnClose;
        services.settings.screenOffNoLock = c.screenOffNoLock;
        state.lockGrace = c.grace;
        show();
        EXPECT_EQ(shows(warning), c.warns);
        if (c.locks) {
            EXPECT_TRUE(shows("Your Mac locks"));
            EXPECT_EQ(row<ValueRow>("Your Mac locks")->value()->text(), c.locks);
        } else {
            EXPECT_FALSE(shows("Your Mac locks"));
        }
    }
}

TEST_F(LidPageTest, ChoosingScreenOffShowsTheWarningAtOnceWhenTheMacLocksImmediately)
{
    state.lockGrace = 0;
    show();
    EXPECT_FALSE(shows(warning));
    // Index 1 turns on screenOffNoLock, the one condition still lacking while the grace is already
    // zero.
    emit screen()->control()->activated(1);
    turn();
    EXPECT_TRUE(shows(warning));
}

TEST_F(LidPageTest, MeasuredSavingsFollowTheirSwitchesLabels)
{
    struct Case {
        std::map<std::string, double> effects;
        const char* lowPower;
    };
    // Watts are rounded to one decimal: 0.04 would read 0.0 and becomes "≈0 W here", 0.05 reads
    // 0.1 and 1.26 reads 1.3. No entry for the switch gives no suffix, which keeps "not measured"
    // apart from "measured as nothing".
    const Case cases[] = {
        {{}, ""},
        {{{"low_power", 0.04}}, "  ·  ≈0 W here"},
        {{{"low_power", 0.05}}, "  ·  saves 0.1 W"},
        {{{"low_power", 1.26}}, "  ·  saves 1.3 W"},
        {{{"audio", 2.0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowPower);
        services.effects = c.effects;
        show();
        EXPECT_EQ(row<ToggleRow>("Low Power Mode")->suffix(), c.lowPower);
    }
    // These rows are read from the page of the last case, where only audio has a measured effect.
    EXPECT_EQ(row<ToggleRow>("Pause apps holding the speakers")->suffix(), "  ·  saves 2.0 W");
    EXPECT_EQ(row<ToggleRow>("Pause simulators and previews")->suffix(), "");
    EXPECT_EQ(row<ToggleRow>("Shut them down instead")->suffix(), "") << "no measured saving of its own";
}

TEST_F(LidPageTest, ThePowerRowsShowWhatIsKnownAndLeaveOutWhatIsNot)
{
    struct Case {
        bool measured;
        std::optional<double> now;
        std::optional<double> open;
        std::optional<double> closed;
        std::optional<double> total;
        QStringList rows;
    };
    // The lid row needs both the open and the closed figure, so one alone leaves it out. Halves
    // follow the binary value: 7.25 is an exact tie and goes to the even 7.2, while 3.55 is stored
    // slightly below itself and gives 3.5.
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"Using now, estimated", "—"}},
        {true, 7.25, 9.0, std::nullopt, std::nullopt, {"Using now, measured", "7.2 W"}},
        {false, 12.0, std::nullopt, 3.0, std::nullopt, {"Using now, estimated", "12.0 W"}},
        {true, 8.0, 9.04, 2.96, 3.55,
         {"Using now, measured", "8.0 W", "Lid open → closed", "9.0 W → 3.0 W", "Savings, measured", "3.5 W"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.join(" | ").toStdString());
        services.measured = c.measured;
        services.watts = c.now;
        services.learnedOpen = c.open;
        services.learnedClosed = c.closed;
        services.effects = c.total ? std::map<std::string, double>{{"total", *c.total}} : std::map<std::string, double>{};
        show();
        const QStringList shown = testing::shownNames(*page);
        const auto from = shown.indexOf(c.rows.front());
        ASSERT_GE(from, 0);
        // Takes everything from the power heading to the end, so the power rows must come last on
        // the page and any extra row fails.
        EXPECT_EQ(shown.mid(from), c.rows);
    }
}

TEST_F(LidPageTest, TheInternetAndSavingControlsStoreOneSettingEach)
{
    services.settings.pauseSimulators = true;
    services.settings.shutDownSimulators = true;
    services.settings.preset = Preset::longest;
    show();
    auto* hotspot = row<ToggleRow>("Remind me on an iPhone hotspot");
    // The switch is the reverse of the stored field: on means hotspotAutomatic is false, so
    // switching it off stores true.
    EXPECT_TRUE(hotspot->isOn()) << "on while the hotspot is not set to join automatically";
    hotspot->control()->click();
    EXPECT_TRUE(services.settings.hotspotAutomatic);
    turn();
    EXPECT_FALSE(hotspot->isOn());

    named<QAbstractButton>(*page, "Open Wi-Fi Settings")->click();
    EXPECT_EQ(services.openedURLs,
              std::vector<std::string>{"x-apple.systempreferences:com.apple.wifi-settings-extension"});

    EXPECT_TRUE(shows("Pauses other apps until you open the lid (music, calls and services agents use keep going)"));
    emit row<PickerRow>("Other apps")->control()->activated(1);
    turn();
    EXPECT_EQ(services.settings.preset, Preset::balanced);
    EXPECT_TRUE(shows("Slows other apps"));

    // Switching the parent off hides the dependent switch but keeps its stored value, so it is on
    // again as soon as the parent returns.
    row<ToggleRow>("Pause simulators and previews")->control()->click();
    turn();
    EXPECT_FALSE(shows("Shut them down instead"));
    EXPECT_TRUE(services.settings.shutDownSimulators) << "hidden, not changed";
    row<ToggleRow>("Pause simulators and previews")->control()->click();
    turn();
    EXPECT_TRUE(row<ToggleRow>("Shut them down instead")->isOn());
    EXPECT_EQ(row<ToggleRow>("Shut them down instead")->toolTip(), "Frees everything; they don't reopen by themselves");
    // The four stores are the hotspot, the preset, and the simulators switched off and on again.
    // Opening the Wi-Fi settings stores nothing.
    EXPECT_EQ(services.applied.size(), 4u);
}

} // namespace
} // namespace quorvello
