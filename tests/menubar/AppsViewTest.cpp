/*
 * Drives the apps tab as a user would, with recording services in place of the engine and virtual
 * time in place of the clock. A test fills the fields of the services, calls show() or change() to
 * have the tab drawn, then reads the visible names, rows and menus or clicks a control by its
 * accessible name. What a click asked for is read back from the lists the services keep. Two tests
 * build single rows without the tab, to check each kind's icon, control and texts.
 */
#include "menubar/AppsView.h"

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "menubar/ActivityDot.h"
#include "menubar/AgentRow.h"
#include "menubar/AppIcons.h"
#include "menubar/EnergyRow.h"
#include "menubar/IconTile.h"
#include "menubar/RecordingServices.h"
#include "support/Artifacts.h"
#include "support/Prelude.h"
#include "support/TempDir.h"
#include "support/Widgets.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>

#include <gtest/gtest.h>

// GoogleTest looks for PrintTo in the namespace of the printed type, so this one has to be where
// QString is, also when Qt is built inside a namespace of its own. Without it, a failed comparison
// would not show the string as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quorvello {
namespace {

using namespace testing::prelude;

// Gives no state, draw or project, so the row's text follows from the last activity alone until a
// test sets more.
AgentSession agent(std::string id, std::string name, std::int32_t pid, Time lastActive)
{
    AgentSession session;
    session.pid = pid;
    session.kind.id = std::move(id);
    session.kind.name = std::move(name);
    session.lastActive = lastActive;
    return session;
}

// With neither an end nor a process set, the row reads "Until released".
Hold untilReleased(std::string id, std::string reason, Time created)
{
    Hold hold;
    hold.id = std::move(id);
    hold.reason = std::move(reason);
    hold.created = created;
    return hold;
}

AppUsage usage(std::string name, double watts, std::optional<std::string> bundleID = std::nullopt)
{
    AppUsage app;
    app.id = "/Applications/" + name + ".app";
    app.name = std::move(name);
    app.watts = watts;
    // Uses app.name because name has been moved from by now. Passing nullopt gives the made-up
    // identifier, so a test that wants an app without one has to reset the field afterwards.
    app.bundleID = bundleID ? bundleID : "com.example." + app.name;
    return app;
}

// The tab on recording services in virtual time, as wide as the panel makes it; the virtual time is the wall clock.
class AppsViewTest : public ::testing::Test {
protected:
    AppsViewTest() : services(loop), ui(std::make_shared<UIState>(loop)) {}

    void show()
    {
        // The new tab is built before the assignment destroys the old one, and both get the same
        // UIState. Calling show() a second time is therefore how a test makes the tab anew while
        // what is kept outside it stays.
        view = std::make_unique<AppsView>(services, *ui, [this] { ++agentSettingsOpened; });
        view->setFixedWidth(panelWidth);
        view->show();
        turn();
    }
    void turn()
    {
        // Advancing by zero leaves the virtual time where it is, so no session gets older by a
        // redraw. The width is fixed, so adjustSize() lets the height follow the content, and the
        // second settle comes after that change of size.
        loop.advance(0s);
        testing::settle();
        view->adjustSize();
        testing::settle();
    }
    void change()
    {
        // Tests write to the fields of the services directly, which tells nobody; changed() is the
        // notice that makes the tab read them again.
        services.changed();
        turn();
    }
    bool shows(const QString& name) { return shownNames(*view).contains(name); }
    template <typename T>
    std::vector<T*> shownOf()
    {
        // The order is that of the widget tree, which need not be the order on the screen; a test
        // that cares about places has to sort by position. Visibility is judged relative to the
        // tab, so a widget hidden along with one of its parents is left out.
        std::vector<T*> found;
        for (T* widget : view->findChildren<T*>())
            if (widget->isVisibleTo(view.get()))
                found.push_back(widget);
        return found;
    }
    // A failed ASSERT leaves only this helper, so the calling test runs on without the click
    // having happened.
    void click(QWidget& root, const QString& name)
    {
        auto* button = named<QAbstractButton>(root, name);
        ASSERT_TRUE(button && button->isVisibleTo(view.get())) << name.toStdString();
        button->click();
        turn();
    }
    void click(const QString& name) { click(*view, name); }
    QMenu* shownMenu() { return testing::shownMenu(*view); }
    // The shown menu's items; a checked one ends in " ✓", a divider is "—", one that cannot be chosen is in
    // brackets.
    QStringList menuItems()
    {
        // An empty list means that no menu is open. The check mark is read from the item's icon,
        // and the brackets go around the whole text, so an item that is both would read "[text
        // ✓]".
        QStringList items;
        QMenu* menu = shownMenu();
        if (!menu)
            return items;
        for (QAction* action : menu->actions()) {
            QString item = action->isSeparator() ? "—" : action->text();
            if (!action->icon().isNull())
                item += " ✓";
            if (!action->isEnabled())
                item = "[" + item + "]";
            items << item;
        }
        return items;
    }
    void choose(const QString& item)
    {
        ASSERT_TRUE(testing::chooseInShownMenu(*view, item));
        turn();
    }
    QRect inView(QWidget& widget) { return QRect(widget.mapTo(view.get(), QPoint(0, 0)), widget.size()); }
    Time now() { return loop.now(); }

    // The order of the members matters: the loop comes first because the host, the services and
    // the UI state are given it, and the tab comes after the services and the UI state it refers
    // to, so it is destroyed before them.
    VirtualLoop loop;
    ScopedHost host{{.clock = &loop}};
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    std::unique_ptr<AppsView> view;
    int agentSettingsOpened = 0;
};

TEST_F(AppsViewTest, TheLayoutKeepsItsSizes)
{
    services.holdList.push_back(untilReleased("h1", "Build", now()));
    services.sessionList = {agent("claude-code", "Claude Code", 10, now() - 1s),
                            agent("codex", "Codex", 11, now() - 1s)};
    // Codex is only shown and does not keep the Mac awake, so its row must be faded and have no
    // dot, while Claude Code's has one.
    services.settings.trackOnly = {"codex"};
    services.ownApps = {usage("Editor", 3)};
    show();
    auto holdRows = shownOf<ListRow>();
    const auto agentRows = shownOf<AgentRow>();
    const auto tiles = shownOf<IconTile>();
    const auto dots = shownOf<ActivityDot>();
    ASSERT_EQ(agentRows.size(), 2u);
    ASSERT_EQ(tiles.size(), 3u) << "the hold's and the two agents'";
    ASSERT_EQ(dots.size(), 1u) << "the agent that keeps the Mac awake only";
    ListRow* hold = holdRows[0];
    auto* energy = shownOf<EnergyRow>().at(0);
    auto* segments = view->findChild<Segments*>();
    ASSERT_TRUE(segments);

    // QRect's right() and bottom() name the last pixel inside, hence the -1 in the gaps: a row
    // ending at pixel 31 and the next starting at 36 are 36 - 31 - 1 = 4 apart. Taking the smaller
    // of height and minimum turns the equality into "at least": a height of 40 gives 32 and
    // passes, 28 stays 28 and fails.
    expectSizes({
        {"row at least 32 high", std::min(hold->height(), ListRow::minimumHeight), ListRow::minimumHeight},
        {"icon frame", hold->icon()->parentWidget()->width(), ListRow::iconFrame},
        {"icon frame height", hold->icon()->parentWidget()->height(), ListRow::iconFrame},
        {"tile", tiles[0]->width(), IconTile::side},
        {"tile height", tiles[0]->height(), IconTile::side},
        {"tile centred in its frame", tiles[0]->x(), (ListRow::iconFrame - IconTile::side) / 2},
        {"icon to texts", inView(*named<QLabel>(*hold, "Build")).left() - inView(*hold->icon()->parentWidget()).right() - 1,
         ListRow::spacing},
        {"dot", dots[0]->width(), ActivityDot::side},
        {"rows 4 apart", inView(*agentRows[0]).top() - inView(*hold).bottom() - 1, AppsView::contentSpacing},
        {"app icon", energy->icon()->width(), IconImage::side},
        {"rows at the full width", inView(*hold).width(), panelWidth},
        {"picker height", segments->height(), Segments::controlHeight},
    });
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(agentRows[1]->graphicsEffect());
    ASSERT_TRUE(faded) << "an agent only shown is faded";
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.6);
    EXPECT_FALSE(agentRows[0]->graphicsEffect());
    EXPECT_TRUE(dots[0]->pulsing());
    testing::keepArtifact(view->grab().toImage(), "menubar/apps-tab");
}

TEST_F(AppsViewTest, TheListShowsHoldsFiveAgentsAndTheWatchedAppsThatAreNotOpen)
{
    show();
    const QString hint = "Agents are found on their own. Add any app with +.";
    EXPECT_TRUE(shows(hint)) << "nothing listed";
    EXPECT_TRUE(shows("Sleep after idle"));

    services.holdList.push_back(untilReleased("h1", "R&D build", now()));
    change();
    EXPECT_FALSE(shows(hint)) << "one hold hides the hint";
    EXPECT_TRUE(shows("R&D build")) << "a reason shows as it is";
    EXPECT_TRUE(shows("Until released"));
    // The services drop the hold as well as record its release, which is why the hint is back
    // without the test emptying the list.
    click("Remove");
    EXPECT_EQ(services.releasedHolds, std::vector<std::string>{"h1"});
    EXPECT_TRUE(shows(hint));

    // Seven sessions, the sixth a watched app's; the watch list has it and one that does not run.
    for (int i = 0; i < 7; ++i)
        services.sessionList.push_back(agent("custom:a" + std::to_string(i), "Agent " + std::to_string(i), 100 + i,
                                             now() - 5min));
    // Index 5 is the sixth session and falls outside the five rows shown. Its app must still count
    // as open, so only Gone may be listed as not open.
    services.sessionList[5] = agent("app:/Applications/Sixth.app", "Sixth", 105, now() - 5min);
    services.settings.watchedApps = {{"/Applications/Sixth.app", "Sixth"}, {"/Applications/Gone.app", "Gone"}};
    change();
    EXPECT_EQ(shownOf<AgentRow>().size(), AppsView::agentRows);
    EXPECT_FALSE(shows("Sixth")) << "not among the first five rows";
    EXPECT_TRUE(shows("Gone"));
    EXPECT_EQ(shownNames(*view).count("Not open"), 1) << "a watched app with a session is open, shown or not";

    // The Claude app while it does not count, and a requester 20 seconds after its last activity.
    services.sessionList = {agent("request:caffeinate", "caffeinate", 7, now()), AgentSession{}};
    services.sessionList[1].kind = AgentKind::claudeApp();
    services.sessionList[1].pid = 8;
    services.settings.watchedApps.clear();
    change();
    EXPECT_EQ(shownOf<AgentRow>().size(), 2u);
    services.settings.countClaudeApp = false;
    // The requester's last activity was the time before this step, so it is now 20 seconds old.
    // Together with the setting above, this empties the list and brings the hint back.
    loop.advance(20s);
    change();
    EXPECT_TRUE(shownOf<AgentRow>().empty()) << "the requester went quiet and the Claude app does not count";
    EXPECT_TRUE(shows(hint));
}

TEST_F(AppsViewTest, RowsStayInPlaceSoAnOpenMenuSurvivesEveryRedraw)
{
    services.sessionList = {agent("claude-code", "Claude Code", 10, now() - 1s)};
    services.ownApps = {usage("Editor", 3)};
    show();
    // A QPointer becomes null when its widget is deleted, so a row that was rebuilt instead of
    // updated shows up as a null pointer rather than a dangling one.
    QPointer<AgentRow> row = shownOf<AgentRow>().at(0);
    QPointer<EnergyRow> energy = shownOf<EnergyRow>().at(0);
    const QString agentMenu = "Choose whether Claude Code keeps the Mac awake";

    click(*row, agentMenu);
    QPointer<QMenu> menu = shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuItems(), QStringList{"Keep Mac Awake While It Works ✓"});
    // The engine changes on every tick while the popover is open: a newer session and new figures.
    for (int tick = 0; tick < 3; ++tick) {
        // New sessions go in at the front, so back() remains Claude Code. After three ticks it
        // draws 1.0 + 2 = 3.0 W and is the fourth of four sessions, still within the five rows.
        // The app has gone from 3 to 6 W, and slowed to a quarter that is 1.5 W.
        services.sessionList.back().watts = 1.0 + tick;
        services.sessionList.insert(services.sessionList.begin(),
                                    agent("custom:x" + std::to_string(tick), "X", 200 + tick, now()));
        services.ownApps[0].watts += 1;
        change();
    }
    EXPECT_TRUE(row && menu && menu->isVisible()) << "the row and its open menu are the same";
    EXPECT_EQ(row->subtitle(), "Working · 3.0 W");
    EXPECT_EQ(energy, shownOf<EnergyRow>().at(0)) << "the app's row is kept too";
    EXPECT_EQ(energy->subtitle(), "6.0 W → 1.5 W closed");

    // The item flips the agent to shown only: faded, no dot, no check mark; and back.
    choose("Keep Mac Awake While It Works");
    // The row must change in place: the same pointer is used before and after, and the second
    // choice has to undo the fade and bring the dot back.
    EXPECT_EQ(services.trackOnlyToggles, std::vector<std::string>{"claude-code"});
    EXPECT_TRUE(row->graphicsEffect());
    EXPECT_FALSE(row->findChild<ActivityDot*>()->isVisibleTo(row));
    EXPECT_TRUE(row->subtitle().endsWith(" · doesn't keep awake"));
    click(*row, agentMenu);
    EXPECT_EQ(menuItems(), QStringList{"Keep Mac Awake While It Works"});
    choose("Keep Mac Awake While It Works");
    EXPECT_FALSE(row->graphicsEffect());
    EXPECT_TRUE(row->findChild<ActivityDot*>()->isVisibleTo(row));
}

TEST_F(AppsViewTest, EachKindHasItsIconAndItsControl)
{
    testing::TempDir dir;
    const std::string claude = (dir / "Claude.app").string();
    AgentSession claudeApp = agent("", "", 1, now());
    claudeApp.kind = AgentKind::claudeApp();
    struct Case {
        AgentSession session;
        QString symbol;
        std::optional<TileColour> colour;
        QString source;
        QString control;
    };
    const QString menu = "Choose whether %1 keeps the Mac awake";
    // An empty symbol marks the case that must show an image instead of a tile, and an empty
    // control the one without a button: a requester can be neither removed nor switched. The
    // Claude app is expected as a tile here because no installed application has been entered yet.
    const Case cases[] = {
        {agent("claude-code", "Claude Code", 2, now()), "asterisk", TileColour::orange, {}, menu.arg("Claude Code")},
        {agent("codex", "Codex", 3, now()), "chevron.left.forwardslash.chevron.right", TileColour::black, {},
         menu.arg("Codex")},
        {agent("gemini", "Gemini", 4, now()), "terminal.fill", TileColour::blue, {}, menu.arg("Gemini")},
        {agent("ollama", "Ollama", 5, now()), "cpu", TileColour::gray, {}, menu.arg("Ollama")},
        {agent("custom:my agent", "my agent", 6, now()), "terminal.fill", TileColour::indigo, {}, menu.arg("my agent")},
        {agent("request:backupd", "backupd", 7, now()), "arrow.down.circle.fill", TileColour::blue, {}, {}},
        {agent("app:/Applications/Editor.app", "Editor", 8, now()), {}, std::nullopt, "/Applications/Editor.app",
         "Remove"},
        {claudeApp, "terminal.fill", TileColour::indigo, {}, menu.arg(QString::fromStdString(claudeApp.kind.name))},
    };
    for (const Case& c : cases) {
        const AgentRow row(services, c.session);
        const QString what = QString::fromStdString(c.session.kind.id);
        // The icon decides the branch, not the case. A tile where an image is due still fails,
        // since its symbol is compared with an empty one, and an image where a tile is due fails
        // on its source.
        if (auto* tile = qobject_cast<IconTile*>(row.icon())) {
            EXPECT_EQ(tile->symbol(), c.symbol) << what.toStdString();
            EXPECT_EQ(tile->colour(), c.colour) << what.toStdString();
        } else {
            auto* image = qobject_cast<IconImage*>(row.icon());
            ASSERT_TRUE(image) << what.toStdString();
            EXPECT_EQ(image->source(), c.source) << what.toStdString();
        }
        auto* control = row.trailing()->findChild<QAbstractButton*>();
        EXPECT_EQ(control ? testing::accessibleName(*control) : QString(), c.control) << what.toStdString();
    }

    // Installed, the Claude app shows its own icon.
    services.applications.emplace(std::string(AgentKind::claudeAppBundleId), claude);
    const AgentRow installed(services, claudeApp);
    auto* image = qobject_cast<IconImage*>(installed.icon());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->source(), QString::fromStdString(claude));
}

TEST_F(AppsViewTest, RemovingAWatchedAppTakesEveryEntryOfItsPath)
{
    // Two entries share a path under different names. The agent's row is tied to the path through
    // its identifier, so removing it has to take both, or the app would still be watched under the
    // other name.
    services.settings.watchedApps = {{"/Applications/Editor.app", "Editor"},
                                     {"/Applications/Editor.app", "Editor Pro"},
                                     {"/Applications/Other.app", "Other"}};
    services.sessionList = {agent("app:/Applications/Editor.app", "Editor", 8, now())};
    show();
    click(*shownOf<AgentRow>().at(0), "Remove");
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_TRUE(services.applied[0].second);
    EXPECT_EQ(services.applied[0].first.watchedApps, (std::vector<WatchedApp>{{"/Applications/Other.app", "Other"}}));

    // A row of an app that is not open removes its own entries only, equal in path and name.
    services.settings.watchedApps = {{"/Applications/A.app", "A"}, {"/Applications/A.app", "A2"}};
    services.sessionList.clear();
    change();
    EXPECT_EQ(shownNames(*view).count("Not open"), 2);
    // Here each entry has its own row, in the order of the watch list, although the path is the
    // same. Removing the second must leave the first, so the name is compared as well.
    auto* second = shownOf<ListRow>().at(1);
    ASSERT_EQ(second->title(), "A2");
    click(*second, "Remove");
    EXPECT_EQ(services.applied.back().first.watchedApps, (std::vector<WatchedApp>{{"/Applications/A.app", "A"}}));
}

TEST_F(AppsViewTest, TheIdleMenuSetsTheMinutesAndOffKeepsThem)
{
    services.settings.sleepWhenDone = false;
    services.settings.quietMinutes = 5;
    show();
    // The button is named after the current value, so the name to click changes with each choice:
    // "Off" first, "10 min" after it.
    click("Off");
    EXPECT_EQ(menuItems(), (QStringList{"1 min", "2 min", "5 min", "10 min", "20 min", "30 min", "60 min", "—",
                                        "Off (awake while the agent is open) ✓"}));
    // Choosing minutes while the setting is off has to do two things at once: switch sleeping on
    // again and store the new number.
    choose("10 min");
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_TRUE(services.applied[0].first.sleepWhenDone);
    EXPECT_EQ(services.applied[0].first.quietMinutes, 10);
    EXPECT_TRUE(services.applied[0].second);

    click("10 min");
    EXPECT_TRUE(menuItems().contains("10 min ✓"));
    choose("Off (awake while the agent is open)");
    EXPECT_FALSE(services.settings.sleepWhenDone);
    EXPECT_EQ(services.settings.quietMinutes, 10) << "Off keeps the minutes";
    EXPECT_TRUE(shows("Off"));

    // A value set by a command shows but checks nothing.
    services.settings.sleepWhenDone = true;
    // 15 is not among the minutes offered, so the button shows it but no item, "Off" included, may
    // carry the check mark.
    services.settings.quietMinutes = 15;
    change();
    click("15 min");
    EXPECT_TRUE(menuItems().filter("✓").isEmpty());
}

TEST_F(AppsViewTest, TheAddMenuListsTheFirstTwentyAppsAsTheyRunWhenItOpens)
{
    show();
    const QString add = "Keep the Mac awake while an app is busy";
    click(add);
    EXPECT_EQ(menuItems(), QStringList{"[No other apps open]"});
    // Hiding the menu lets the next click open it again. No change() comes between, so the apps
    // added below appear only if the list is put together at the moment of opening.
    shownMenu()->hide();

    for (int i = 0; i < 25; ++i)
        services.addable.push_back({"/Applications/App" + std::to_string(i) + ".app", "App " + std::to_string(i)});
    services.addable[0].name = "R&D";
    click(add);
    const QStringList items = menuItems();
    ASSERT_EQ(items.size(), 20);
    // A single & in a menu item marks the letter after it as a shortcut and is not drawn, so it
    // has to be doubled to show as one.
    EXPECT_EQ(items[0], "R&&D") << "shown literally";
    EXPECT_EQ(items[19], "App 19");
    choose("App 3");
    EXPECT_EQ(services.watchedAdds, (std::vector<WatchedApp>{{"/Applications/App3.app", "App 3"}}));
}

TEST_F(AppsViewTest, TheLidClosedSectionPicksThePresetAndShowsThePlan)
{
    services.settings.preset = Preset::balanced;
    services.plan.slowed = 1;
    // Tooltips that look like HTML are drawn as rich text by Qt. Unescaped, this name would show
    // in bold without its tags.
    services.plan.slowedNames = {"<b>Music</b>"};
    services.plan.closedWatts = 4.2;
    show();
    auto* segments = view->findChild<Segments*>();
    EXPECT_EQ(segments->selected(), 1);
    EXPECT_EQ(segments->toolTip(), "Slows other apps");
    auto* plan = named<QLabel>(*view, "Normal power mode · 1 app slowed · ≈4.2 W");
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->toolTip().contains("Slows: &lt;b&gt;Music&lt;/b&gt;")) << "names as they are";

    click("Max Battery");
    ASSERT_EQ(services.applied.size(), 1u);
    EXPECT_EQ(services.applied[0].first.preset, Preset::longest);
    EXPECT_TRUE(services.applied[0].second);
    EXPECT_EQ(segments->toolTip(),
              "Pauses other apps until you open the lid (music, calls and services agents use keep going)");

    // This field says whether the Mac has a lid at all; whether the lid is shut is a separate one,
    // isLidClosed.
    services.lid = false;
    change();
    EXPECT_FALSE(segments->isVisibleTo(view.get())) << "no lid, no lid-closed section";
}

TEST_F(AppsViewTest, OtherAppsAreCountedWholeAndShownFourAtATime)
{
    services.settings.preset = Preset::speed;
    // A to E add up to 13.1 W. The rule for E takes off its 1.5 W and leaves 11.6 W, shown as 12
    // W, while the speed preset leaves the others running. Kept is protected and not counted, as
    // its 3 W would make the total 16 W. Tiny's 0.04 W is too small to change either figure.
    services.ownApps = {usage("A", 8), usage("B", 2), usage("C", 1), usage("D", 0.6), usage("E", 1.5),
                        usage("Tiny", 0.04), usage("Kept", 3)};
    services.protectedApps = {"/Applications/Kept.app"};
    services.settings.appRules = {{"com.example.E", AppRule::pause}};
    show();
    EXPECT_TRUE(shows("Other apps · 13 W → 12 W closed")) << "every listed app, also the hidden one";
    EXPECT_EQ(shownOf<EnergyRow>().size(), 4u);
    click("Show 1 More");
    EXPECT_EQ(shownOf<EnergyRow>().size(), 5u);
    EXPECT_FALSE(shows("Tiny")) << "below 0.05 W";
    EXPECT_FALSE(shows("Kept")) << "protected";
    click("Show Fewer");
    EXPECT_EQ(shownOf<EnergyRow>().size(), 4u);

    // A rule chosen in a row's menu changes the total at once.
    auto* first = shownOf<EnergyRow>().at(0);
    // The control is named after the rule in force, here "Leave" from the preset. Pausing A takes
    // its 8 W off the 11.6 W and leaves 3.6 W.
    click(*first, "Leave");
    EXPECT_EQ(menuItems(), (QStringList{"Leave Running ✓", "Slow Down", "Pause Until Opened"}));
    choose("Pause Until Opened");
    EXPECT_EQ(services.rulesSet, (std::vector<std::pair<AppRule, std::string>>{{AppRule::pause, "com.example.A"}}));
    EXPECT_TRUE(shows("Other apps · 13 W → 3.6 W closed"));
    EXPECT_EQ(testing::accessibleName(*first->trailing()), "Pause");

    // Keeps A to D, exactly as many as are shown at once, so neither button has anything left to
    // do, even though the list had been expanded before.
    services.ownApps.resize(4);
    change();
    EXPECT_FALSE(shows("Show Fewer") || shows("Show 0 More")) << "four apps need no button";

    // With the lid shut, an app the plan pauses or slows draws next to nothing and stays listed.
    services.ownApps = {usage("A", 8), usage("Paused", 0), usage("Slowed", 0.01), usage("Idle", 0.01)};
    // The plan's rules are keyed by the app's path, while those in the settings are keyed by
    // bundle identifier. Paused and Slowed are below 0.05 W and listed only because of their rule
    // and the shut lid; Idle has the same draw as Slowed but is left running, so it stays out.
    services.plan.rules = {{"/Applications/Paused.app", AppRule::pause},
                           {"/Applications/Slowed.app", AppRule::slow},
                           {"/Applications/Idle.app", AppRule::leave}};
    change();
    EXPECT_FALSE(shows("Paused")) << "lid open";
    services.isLidClosed = true;
    change();
    EXPECT_TRUE(shows("Paused"));
    EXPECT_TRUE(shows("Slowed"));
    EXPECT_FALSE(shows("Idle")) << "left running, below 0.05 W";
}

TEST_F(AppsViewTest, OtherAppsKeepTheirPlacesUntilADrawIsClearlyHigherAlsoWhenTheTabIsMadeAnew)
{
    // shownOf() gives the order of the widget tree, so the rows are sorted by their height on the
    // screen to read what a user sees.
    const auto order = [this] {
        auto rows = shownOf<EnergyRow>();
        std::ranges::sort(rows, {}, [this](EnergyRow* row) { return row->mapTo(view.get(), QPoint()).y(); });
        QStringList titles;
        for (EnergyRow* row : rows)
            titles << row->title();
        return titles;
    };
    // The samples come highest first, whatever digits the rows leave out.
    services.ownApps = {usage("Mail", 0.34), usage("Editor", 12.4), usage("Chat", 0.31), usage("Browser", 11.6)};
    show();
    // Draws that read the same count as equal and go by name: 11.6 and 12.4 both show as 12 W, so
    // Browser comes before Editor, and 0.31 and 0.34 both show as 0.3 W, so Chat comes before
    // Mail.
    EXPECT_EQ(order(), (QStringList{"Browser", "Editor", "Chat", "Mail"}));
    services.ownApps = {usage("Browser", 12.3), usage("Editor", 11.8), usage("Chat", 0.33), usage("Mail", 0.26)};
    change();
    EXPECT_EQ(order(), (QStringList{"Browser", "Editor", "Chat", "Mail"})) << "12 W and 0.3 W each";
    // The figures now differ as shown too, 14 W against 12 W and 0.4 W against 0.3 W, and the rows
    // must still not swap. The next step, with 25 W and 0.5 W, is enough for that.
    services.ownApps = {usage("Editor", 14), usage("Browser", 12.3), usage("Mail", 0.36), usage("Chat", 0.33)};
    change();
    EXPECT_EQ(order(), (QStringList{"Browser", "Editor", "Chat", "Mail"})) << "higher, but not clearly";
    services.ownApps = {usage("Editor", 25), usage("Browser", 12.3), usage("Mail", 0.5), usage("Chat", 0.33)};
    change();
    EXPECT_EQ(order(), (QStringList{"Editor", "Browser", "Mail", "Chat"})) << "a draw clearly higher goes first";
    // The tab made anew, as when it is chosen again, keeps the order it showed.
    services.ownApps = {usage("Browser", 12.6), usage("Editor", 12.2), usage("Chat", 0.36), usage("Mail", 0.33)};
    show();
    EXPECT_EQ(order(), (QStringList{"Editor", "Browser", "Mail", "Chat"})) << "made anew";
}

TEST(EnergyRow, ReadsWhatTheAppWouldDrawAndStoresTheRuleChosenEvenWhenItIsThePresets)
{
    VirtualLoop loop;
    RecordingServices services(loop);
    services.settings.preset = Preset::balanced;
    // No rule is stored for Editor, so both the figure and the name of the control come from the
    // balanced preset, which slows.
    const EnergyRow slow(services, usage("Editor", 12));
    EXPECT_EQ(slow.subtitle(), "12 W → 3.0 W closed");
    EXPECT_EQ(testing::accessibleName(*slow.trailing()), "Slow");

    services.protectedApps = {"/Applications/Music.app"};
    const EnergyRow kept(services, usage("Music", 2));
    EXPECT_EQ(kept.subtitle(), "2.0 W · unchanged closed");
    EXPECT_EQ(testing::accessibleName(*kept.trailing()), "Kept running");

    AppUsage loose = usage("tool", 2);
    // usage() fills in an identifier when given none, so it is taken away here. Rules are stored
    // by bundle identifier, so there would be nothing to store one under.
    loose.bundleID.reset();
    const EnergyRow plain(services, loose);
    EXPECT_FALSE(plain.trailing()) << "no rule without a bundle identifier";

    auto* menu = slow.trailing()->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    // The menu is never opened on the screen, so its signal is sent by hand before its items are
    // read.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_FALSE(menu->actions()[1]->icon().isNull()) << "the preset's slow is the current rule";
    // The item chosen is the one already in force through the preset. It must be stored all the
    // same, under the bundle identifier, and not be dropped as no change.
    menu->actions()[1]->trigger();
    EXPECT_EQ(services.rulesSet, (std::vector<std::pair<AppRule, std::string>>{{AppRule::slow, "com.example.Editor"}}));
    EXPECT_EQ(services.settings.appRules.at("com.example.Editor"), AppRule::slow);
}

TEST_F(AppsViewTest, MeasureRunsOnlyWhenItCanAndItsResultShowsForAnHour)
{
    testing::ScopedEnv zone{"TZ", "UTC"};
    testing::ScopedEnv locale{"LC_ALL", "C"};
    services.ownApps = {usage("A", 8)};
    show();
    auto* measure = named<QAbstractButton>(*view, "Measure");
    ASSERT_TRUE(measure);
    EXPECT_TRUE(measure->isEnabled());
    click("Measure");
    EXPECT_EQ(services.measurements, 1);

    // While a measurement runs, the button is both disabled and hidden, and the "Measuring" widget
    // is visible.
    services.isMeasuring = true;
    change();
    EXPECT_FALSE(measure->isEnabled());
    EXPECT_FALSE(measure->isVisibleTo(view.get()));
    EXPECT_TRUE(named<QWidget>(*view, "Measuring")->isVisibleTo(view.get()));

    services.isMeasuring = false;
    // From 10 to 12.5 W is a rise of a quarter, which gives the +25% looked for below. The lid
    // being closed while a hold is on blocks a new measurement, but the old result still shows.
    services.test = SavingsTest{.before = 10, .after = 12.5, .apps = {}, .date = now(), .rules = {}};
    services.isLidClosed = true;
    services.isHolding = true;
    change();
    EXPECT_FALSE(measure->isEnabled()) << "closed and held";
    EXPECT_TRUE(measure->isVisibleTo(view.get()));
    const auto result = shownNames(*view).filter("Measured ");
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(result[0].endsWith("(+25%)"));

    // Only the hold ends; the lid stays closed. The button being enabled again shows that a closed
    // lid alone does not block a measurement.
    services.isHolding = false;
    // The result is now exactly an hour old, which is already too old to show.
    loop.advance(1h);
    change();
    EXPECT_TRUE(measure->isEnabled());
    EXPECT_TRUE(shownNames(*view).filter("Measured ").isEmpty()) << "an hour old";
}

TEST_F(AppsViewTest, TheApproveRowShowsWhileApproveEverythingIsOn)
{
    show();
    EXPECT_FALSE(shows("Agents don't ask before acting"));
    // The row depends on the state of the services at each redraw, so it has to appear in a tab
    // that was first drawn without it.
    services.approve = {.on = true, .endsLine = std::nullopt, .problem = "It could not be put back"};
    change();
    EXPECT_TRUE(shows("Agents don't ask before acting"));
    auto* line = named<TextLabel>(*view, "Approve everything is on");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->tone(), Tone::orange);
    // The button only calls the function that show() gave the tab, which counts its calls; opening
    // the settings is left to whoever made the tab.
    click("Change…");
    EXPECT_EQ(agentSettingsOpened, 1);
}

} // namespace
} // namespace quorvello
