/*
 * Drives a real panel widget through clicks and service changes, then reads back its visible
 * names, stored defaults and geometry. A test writes its starting state with setUp(), builds the
 * panel with show(), and after an event calls turn() or change() so that the result is on screen
 * before it is checked. The services, the UI state and the list of opened topics last for the
 * whole test, so a second show() finds what the first panel stored.
 */
#include "menubar/PanelView.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"
#include "settings/FirstRunView.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::named;
using testing::shownNames;

// The panel on recording services in virtual time, with the app's first-run view.
class PanelViewTest : public ::testing::Test {
protected:
    PanelViewTest() : services(loop), ui(std::make_shared<UIState>(loop)) {}

    // Replaces an earlier view, so one test can show several panels in turn. The settings action
    // records the topic that the UI state holds when it is called, which lets a test see whether
    // the topic was set before the opening.
    void show()
    {
        PanelActions actions{.openSettings = [this] { settingsOpened.push_back(ui->settingsTab.get()); },
                             .quit = [] {}};
        view = std::make_unique<PanelView>(services, *ui, loop, std::move(actions),
                                           PopoverPages{.firstRun = FirstRunView::make, .settings = {}});
        view->show();
        turn();
    }
    // Runs what is due without moving the virtual clock, then lets the widgets settle. Checks made
    // before this may still see the old content.
    void turn()
    {
        loop.advance(0s);
        testing::settle();
    }
    void change()
    {
        services.changed();
        turn();
    }
    // An ordinary helper that tests call themselves, not the framework's SetUp hook. Nullopt
    // leaves the key absent, which is a different case from a stored false. The erase comes first
    // because emplace keeps an existing value.
    void setUp(bool ready, std::optional<Json> onboardingDone)
    {
        services.isSetupReady = ready;
        services.userDefaults.erase("onboardingDone");
        if (onboardingDone)
            services.userDefaults.emplace("onboardingDone", *onboardingDone);
    }
    bool showsTabs() { return shownNames(*view).mid(0, 3) == QStringList{"Now", "Apps", "Settings"}; }
    bool showsFirstRun() { return !showsTabs() && view->findChild<FirstRunView*>() != nullptr; }
    // Asks for visibility relative to the view, so the answer concerns the tab and not whether the
    // window itself is open. Gives an empty string when neither tab shows, as during the first
    // run.
    QString shownTab()
    {
        for (const char* name : {"NowTab", "AppsView"})
            if (auto* tab = view->findChild<QWidget*>(name); tab && tab->isVisibleTo(view.get()))
                return name;
        return {};
    }

    // The order matters: the services and the UI state are built on the loop, and the view refers
    // to both, so it is declared after them and destroyed before them.
    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    std::unique_ptr<PanelView> view;
    std::vector<SettingsTopic> settingsOpened;
};

TEST_F(PanelViewTest, TheTabsShowOnlyOnceTheSetupIsReadyAndOnboardingIsDone)
{
    struct Case {
        bool ready;
        std::optional<Json> onboardingDone;
        bool tabs;
    };
    // Only a boolean true counts as done: the text "true" still gives the first run, as do false
    // and an absent key.
    for (const Case& c : {Case{false, std::nullopt, false}, Case{true, std::nullopt, false}, Case{false, true, false},
                          Case{true, false, false}, Case{true, "true", false}, Case{true, true, true}}) {
        setUp(c.ready, c.onboardingDone);
        show();
        EXPECT_EQ(showsTabs(), c.tabs) << c.ready << " " << (c.onboardingDone ? c.onboardingDone->dump() : "none");
        EXPECT_EQ(showsFirstRun(), !c.tabs);
    }

    // The last case left the tabs showing, so this changes a live panel instead of building a new
    // one.
    services.isSetupReady = false;
    change();
    EXPECT_TRUE(showsFirstRun()) << "a setup lost again shows the first run again";
    EXPECT_TRUE(shownNames(*view).contains("Continue"));
}

TEST_F(PanelViewTest, OnboardingEndsWithDoneOrPairYourPhoneWhichOpensThePhoneSettings)
{
    setUp(true, std::nullopt);
    // Starts on another topic, so that finding phone recorded below proves the button chose the
    // topic before it opened the settings.
    ui->settingsTab = SettingsTopic::general;
    show();
    named<QAbstractButton>(*view, "Pair your phone")->click();
    turn();
    EXPECT_EQ(services.userDefaults.at("onboardingDone"), Json(true));
    EXPECT_EQ(settingsOpened, std::vector<SettingsTopic>{SettingsTopic::phone});
    EXPECT_TRUE(showsTabs()) << "leaving the settings shows the panel, not the first run";

    setUp(true, std::nullopt);
    show();
    named<QAbstractButton>(*view, "Done")->click();
    turn();
    EXPECT_EQ(services.userDefaults.at("onboardingDone"), Json(true));
    EXPECT_TRUE(showsTabs());
    EXPECT_EQ(shownTab(), "NowTab");
    // Still the one entry from the first half: Done opens no settings.
    EXPECT_EQ(settingsOpened.size(), 1u);
}

TEST_F(PanelViewTest, TheChosenTabIsStoredAndAnyOtherStoredTextShowsNow)
{
    setUp(true, true);
    for (const auto& [stored, tab] : std::vector<std::pair<std::optional<Json>, QString>>{
             {std::nullopt, "NowTab"}, {"now", "NowTab"}, {"apps", "AppsView"}, {"Apps", "NowTab"}, {1, "NowTab"}}) {
        // The loop reuses the same defaults, and emplace would not replace the previous case's
        // value. The match is exact: "Apps" and the number 1 both fall back to the Now tab.
        services.userDefaults.erase("panelTab");
        if (stored)
            services.userDefaults.emplace("panelTab", *stored);
        show();
        EXPECT_EQ(shownTab(), tab) << (stored ? stored->dump() : "none");
    }

    services.userDefaults.erase("panelTab");
    show();
    named<QAbstractButton>(*view, "Apps")->click();
    turn();
    EXPECT_EQ(services.userDefaults.at("panelTab"), "apps");
    EXPECT_EQ(shownTab(), "AppsView") << "at once";
    EXPECT_EQ(named<Button>(*view, "Apps")->tone(), Tone::primary);
    EXPECT_EQ(named<Button>(*view, "Now")->tone(), Tone::secondary);
    show();
    EXPECT_EQ(shownTab(), "AppsView") << "a new panel shows it again";
    named<QAbstractButton>(*view, "Now")->click();
    // Checked without a turn, so the tab has to be stored during the click itself.
    EXPECT_EQ(services.userDefaults.at("panelTab"), "now");
}

// Whichever tab's control made the change, the warning that it could not be saved shows under the header until the
// settings are on disk.
TEST_F(PanelViewTest, SettingsThatCouldNotBeSavedAreWarnedOfUnderTheHeaderOfEitherTab)
{
    const QString why = "Couldn't save the settings: No space left on device. The change holds until Quorvello quits.";
    setUp(true, true);
    show();
    EXPECT_FALSE(shownNames(*view).contains(why));
    services.unsaved = why.toStdString();
    change();
    // The fourth name comes directly after the three of the header, which places the warning above
    // the tab's own content.
    EXPECT_EQ(shownNames(*view).mid(0, 4), (QStringList{"Now", "Apps", "Settings", why}));
    named<QAbstractButton>(*view, "Apps")->click();
    turn();
    EXPECT_EQ(shownTab(), "AppsView");
    EXPECT_EQ(shownNames(*view).mid(0, 4), (QStringList{"Now", "Apps", "Settings", why}));

    services.unsaved.reset();
    change();
    EXPECT_FALSE(shownNames(*view).contains(why));
}

TEST_F(PanelViewTest, TheGearOpensTheSettings)
{
    setUp(true, true);
    // The gear must keep the topic last used, unlike the pairing button, which sets its own.
    ui->settingsTab = SettingsTopic::lid;
    show();
    auto* gear = named<Button>(*view, "Settings");
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->symbol(), "gearshape");
    EXPECT_EQ(gear->tone(), Tone::secondary);
    gear->click();
    EXPECT_EQ(settingsOpened, std::vector<SettingsTopic>{SettingsTopic::lid});
}

TEST_F(PanelViewTest, LayOut)
{
    setUp(true, true);
    show();
    view->resize(view->sizeHint());
    testing::settle();
    QWidget* now = named(*view, "Now");
    QWidget* apps = named(*view, "Apps");
    QWidget* gear = named(*view, "Settings");
    QWidget* tab = view->findChild<QWidget*>("NowTab");
    const QPoint nowAt = now->mapTo(view.get(), QPoint());
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 below. The gear spans
    // x 280 to 303 and y 16 to 39, so it ends at 304 and the tab starts at 40 + 14 = 54.
    const QRect gearAt(gear->mapTo(view.get(), QPoint()), gear->size());

    EXPECT_EQ(view->width(), 320);
    EXPECT_EQ(nowAt.x(), 16) << "padding";
    EXPECT_EQ(apps->mapTo(view.get(), QPoint()).x(), nowAt.x() + now->width() + 16) << "header spacing";
    EXPECT_EQ(gear->size(), QSize(24, 24));
    EXPECT_EQ(gearAt.right() + 1, 320 - 16) << "the gear ends at the padding";
    EXPECT_EQ(gearAt.top(), 16) << "the header's tallest item starts at the padding";
    EXPECT_EQ(tab->mapTo(view.get(), QPoint()).y(), gearAt.bottom() + 1 + 14) << "spacing";
    testing::keepArtifact(view->grab().toImage(), "menubar/panel-now");

    setUp(false, std::nullopt);
    change();
    view->setFixedHeight(view->heightForWidth(320));
    testing::settle();
    QWidget* icon = named(*view, "Quorvello");
    EXPECT_EQ(icon->size(), QSize(44, 44));
    EXPECT_EQ(icon->mapTo(view.get(), QPoint()), QPoint(16, 16));
    testing::keepArtifact(view->grab().toImage(), "menubar/panel-first-run");
}

TEST_F(PanelViewTest, HiddenItFollowsNothingAndShowsWhatIsNewAsItShowsAgain)
{
    // Onboarding is already done, so readiness alone decides between the first run and the tabs.
    setUp(false, true);
    show();
    view->hide();
    services.isSetupReady = true;
    change();
    EXPECT_TRUE(showsFirstRun()) << "closed, a change rebuilds nothing";
    view->show();
    turn();
    EXPECT_TRUE(showsTabs());
}

} // namespace
} // namespace quorvello
