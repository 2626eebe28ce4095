/*
 * Works the General tab, and one row of the AI tab, through controls found by their visible
 * titles, and compares the page with what the recording services received. Settings arrive in
 * services.applied, while login requests and removals have records of their own. A test either
 * sets the services' fields before it opens a tab, or changes them afterwards and then calls
 * services.changed() and turn() so that the open page follows.
 */
#include "SettingsTabTest.h"

#include "settings/FormRows.h"
#include "support/TempDir.h"

#include <QFontMetrics>

#include <algorithm>

#include <functional>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

class GeneralPageTest : public testing::SettingsTabTest {
protected:
    bool isOn(const QString& name) { return control<QAbstractButton>(name).isChecked(); }
    std::optional<std::string> note() { return state().note.get(); }

    // Makes the virtual loop the host's clock. The base fixture is built before this member, so
    // loop already exists when its address is taken.
    ScopedHost host{{.clock = &loop}};
};

TEST_F(GeneralPageTest, EachControlStoresItsOwnFieldAlone)
{
    // act does what a person would do on the page; change makes the one edit on a Config that
    // should result from it.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<void(Config&)> change;
    };
    // The inner lambda copies name because it runs in the loop below, after the call that made it
    // has returned.
    const auto toggle = [this](const char* name) { return [this, name] { click(name); }; };
    const Case cases[] = {
        {"menu bar", [this] { pick("Menu bar shows", "Battery Time Left (Lid Closed)"); },
         [](Config& c) { c.menuBarText = MenuBarText::timeLeft; }},
        {"lid icon", toggle("Icon follows the real lid angle"), [](Config& c) { c.liveLidIcon = false; }},
        {"dock", toggle("Show in Dock"), [](Config& c) { c.showInDock = true; }},
        {"appearance", [this] { pick("Appearance", "Dark"); }, [](Config& c) { c.appearance = AppearanceChoice::dark; }},
        {"island", toggle("Notch island"), [](Config& c) { c.notchIsland = true; }},
        {"hot key", toggle("Ctrl+Alt+Super+A switches mode"), [](Config& c) { c.hotkey = false; }},
    };
    open(SettingsTopic::general);
    EXPECT_EQ(list("Menu bar shows").currentText(), "Icon Only");
    EXPECT_EQ(list("Appearance").currentText(), "Match System");
    for (const Case& c : cases) {
        // Copied afresh on each pass, so the changes of earlier cases are already in it. Comparing
        // the whole Config then also catches a control that alters a second field.
        Config expected = services.settings;
        const std::size_t before = services.applied.size();
        c.act();
        c.change(expected);
        // Exactly one more store: a control that stored twice would fail here even though the
        // final Config is right.
        EXPECT_EQ(services.applied.size(), before + 1) << c.what;
        EXPECT_EQ(stored(), expected) << c.what;
    }
    // The tooltip is expected on the button's parent widget, not on the button itself.
    EXPECT_EQ(control<QAbstractButton>("Notch island").parentWidget()->toolTip(),
              "Short announcements pop out of the notch; hover for controls");
    EXPECT_EQ(control<QAbstractButton>("Ctrl+Alt+Super+A switches mode").parentWidget()->toolTip(), "Off → When Busy → Always");
    keep("general");

    const std::size_t stores = services.applied.size();
    click("Open at login");
    EXPECT_EQ(services.loginRequests, std::vector<bool>{true});
    EXPECT_TRUE(isOn("Open at login"));
    EXPECT_EQ(services.applied.size(), stores) << "the login item is no setting";
}

// In the popover's width: a title that fits beside its control keeps to one line, a pop-up button taking no more
// than leaves it that; a control too wide to leave its title room goes under it, at the row's trailing edge.
TEST_F(GeneralPageTest, TitlesKeepToOneLineWhereTheyFitAndAWideControlGoesUnderItsTitle)
{
    // title finds the row, control finds the button or list inside it; the two differ where a
    // button has a text of its own. under tells whether the control belongs below the title.
    struct Case {
        SettingsTopic tab;
        const char* title;
        const char* control;
        bool under;
    };
    const Case cases[] = {
        {SettingsTopic::general, "Menu bar shows", "Menu bar shows", false},
        {SettingsTopic::general, "Ctrl+Alt+Super+A switches mode", "Ctrl+Alt+Super+A switches mode", false},
        {SettingsTopic::ai, "macOS permission prompts", "Grant Full Disk Access…", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        open(c.tab);
        const auto rows = page->findChildren<FormRow*>();
        // title() can be null, so it is tested before its text is read.
        const auto row = std::ranges::find_if(rows, [&](FormRow* r) { return r->title() && r->title()->text() == c.title; });
        ASSERT_NE(row, rows.end());
        const TextLabel& title = *(*row)->title();
        // Two lines would take at least twice the line spacing, so anything lower is one line,
        // with some room left for margins.
        EXPECT_LT(title.height(), 2 * QFontMetrics(title.font()).lineSpacing()) << "one line";
        // Both boxes are mapped into the row's coordinates, since positions relative to different
        // parents could not be compared.
        const QRect titleBox(title.mapTo(*row, QPoint(0, 0)), title.size());
        // The control, not the label that bears the same name.
        const QWidget* control = testing::named<QAbstractButton>(*page, c.control);
        // A pop-up list is no QAbstractButton, so finding no button means that the name belongs to
        // a list.
        if (!control)
            control = &list(c.control);
        const QRect controlBox(control->mapTo(*row, QPoint(0, 0)), control->size());
        // QRect::bottom() is the last row of pixels inside the box: a title at 0 that is 16 high
        // has bottom 15. A control beside its title starts above that.
        EXPECT_EQ(controlBox.top() >= titleBox.bottom(), c.under);
        EXPECT_EQ(controlBox.right(), (*row)->contentsRect().right() - FormRow::padding);
    }
}

TEST_F(GeneralPageTest, ALoginItemTheSystemRefusesLeavesTheSwitchOff)
{
    // The request is still recorded when the answer is false, so the test can tell a refused
    // request from one that was never made.
    services.loginTakes = [](bool) { return false; };
    services.lid = false;
    open(SettingsTopic::general);
    click("Open at login");
    EXPECT_EQ(services.loginRequests, std::vector<bool>{true});
    EXPECT_FALSE(isOn("Open at login"));
    EXPECT_FALSE(shows("Icon follows the real lid angle")) << "a Mac without a lid";
}

TEST_F(GeneralPageTest, AboutShowsTheVersionTheSetupAndTheEightNewestSessions)
{
    // Zone and locale are fixed for the whole test so that day labels and durations cannot vary
    // with the machine.
    testing::ScopedEnv zone("TZ", "UTC");
    testing::ScopedEnv locale("LC_ALL", "C");
    std::vector<bool> pinned;
    // The pin is noted at the moment the setup runs, because a look after the click would miss one
    // that was set and released in between.
    services.onRunSetup = [&] { pinned.push_back(ui->pinned.get()); };
    open(SettingsTopic::general);
    const QStringList before = testing::shownNames(*page);
    // shownNames keeps an order, so an index one past the title's means that the value directly
    // follows it.
    EXPECT_EQ(before.indexOf("—"), before.indexOf("Version") + 1) << "a bundle without a version";
    EXPECT_FALSE(shows("Recent Lid-Closed Sessions"));
    click("Set Up…");
    EXPECT_EQ(pinned, std::vector<bool>{false}) << "run at once, without pinning";

    services.version = "2.4";
    services.isSetupReady = true;
    // Sessions are saved oldest first, from ten days ago to yesterday, so the page has to turn the
    // order round. Their lengths name their day: day 8 lasts 480 minutes, "8 h closed", and is the
    // last that may show; day 9 is the first left out.
    for (int day = 10; day >= 1; --day) {
        SavingsStats::Session session;
        session.date = loop.now() - std::chrono::days(day);
        session.closedMinutes = 60 * day;
        // The newest session gets every part of the summary line: 125 minutes read "2 h 5 min", 80
        // down to 68 percent reads "used 12%", and the slept minutes add "then slept". Only the
        // date is carried over from above.
        if (day == 1)
            session = {.date = session.date,
                       .closedMinutes = 125,
                       .sleptMinutes = 30,
                       .startPercent = 80,
                       .endPercent = 68,
                       .agent = "Claude Code"};
        services.savedSessions.push_back(session);
    }
    // The tab is already open, so changed() announces the new fields and turn() lets the notice
    // reach the page.
    services.changed();
    turn();
    EXPECT_TRUE(shows("Done"));
    EXPECT_FALSE(shows("Set Up…"));
    ASSERT_TRUE(shows("Recent Lid-Closed Sessions"));
    const QStringList names = testing::shownNames(*page);
    // Gives -1 for a name that is not shown, which would pass a less-than check. That is why the
    // first label is checked to be at least 0 before the order is compared.
    const auto at = [&](const QString& name) { return names.indexOf(name); };
    EXPECT_EQ(at("2.4"), at("Version") + 1);
    EXPECT_EQ(at("3 actions"), at("Shortcuts") + 1);
    EXPECT_EQ(control<QLabel>("Shortcuts").parentWidget()->toolTip(),
              "Keep Mac Awake, Let Mac Sleep, Get Quorvello Status");
    const QString summary = "2 h 5 min closed · used 12% · then slept";
    EXPECT_GE(at("Yesterday · Claude Code"), 0);
    EXPECT_LT(at("Yesterday · Claude Code"), at(summary)) << "label, then its line";
    EXPECT_LT(at(summary), at("2 days ago")) << "newest first";
    EXPECT_EQ(control<QLabel>("Yesterday · Claude Code").text(), "Yesterday · Claude Code") << "whole beside a long line";
    EXPECT_GE(at("8 h closed"), 0);
    EXPECT_EQ(at("9 h closed"), -1) << "eight at most";
    keep("general-about");
}

TEST_F(GeneralPageTest, RemovingTheHelperSaysHowItWentAndOffersTheSetupAgain)
{
    services.isSetupReady = true;
    std::vector<bool> pinned;
    services.duringAdmin = [&] { pinned.push_back(ui->pinned.get()); };
    // While this text is set a removal fails with it. The page must repeat it word for word and
    // keep saying "Done", as the helper is still there.
    services.uninstallFailure = "Not removed yet: Low Power Mode. Quorvello keeps its helper so it can keep trying; "
                                "try again in a minute.";
    open(SettingsTopic::general);
    EXPECT_TRUE(shows("Puts everything back and removes Quorvello's helper."));
    click("Remove Quorvello…");
    EXPECT_EQ(pinned, std::vector<bool>{true}) << "pinned around the password prompt";
    EXPECT_EQ(note(), services.uninstallFailure);
    EXPECT_TRUE(shows("Done"));

    // Without a failure text the next removal succeeds, so the setup is offered again.
    services.uninstallFailure.reset();
    click("Remove Quorvello…");
    EXPECT_EQ(services.uninstalls, 2);
    EXPECT_EQ(note(), "Removed. Quit Quorvello and move it to the Trash to finish.");
    EXPECT_TRUE(shows("Removed. Quit Quorvello and move it to the Trash to finish."));
    EXPECT_TRUE(shows("Set Up…"));
    // The pin may outlast the click for a while, but after half a second of virtual time it must
    // be gone.
    loop.advance(500ms);
    EXPECT_FALSE(ui->pinned.get());
}

} // namespace
} // namespace quorvello
