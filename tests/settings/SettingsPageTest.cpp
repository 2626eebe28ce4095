/*
 * Tests the frame of the settings page and the state its tabs share: the layout of header and
 * tabs, keyboard and accessibility behaviour, and when the phone topic is read, checked and
 * stored. Each test prepares the services and the selected tab, calls open(), then acts through
 * the page's own buttons or through state(). The outcome is read from the shared state, from the
 * list of applied settings in the recording services, or from calls, which notes Back and Quit. An
 * edited topic is stored on an explicit save, on leaving the Phone tab and on closing the page.
 */
#include "settings/SettingsPage.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// The settings page on recording services in virtual time, 320 x 620 as in the popover; the agents' checks run
// at once on the test's thread.
class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest() : services(loop), ui(std::make_shared<UIState>(loop)) {}

    // Settings and the selected tab must be set before this, since showing the page is what loads
    // them into the shared state.
    void open()
    {
        SettingsActions actions{.back = [this] { calls.push_back("back"); }, .quit = [this] { calls.push_back("quit"); }};
        page = std::make_unique<SettingsPage>(services, *ui, loop, std::move(actions),
                                              [](std::function<void()> job) { job(); });
        page->setFixedSize(320, 620);
        page->show();
        turn();
    }
    void turn()
    {
        loop.advance(0s);
        testing::settle();
    }
    // Goes through the tab's own click, so everything the page does on a change of tab runs as
    // well.
    void choose(SettingsTopic topic)
    {
        page->tabs().tab(topic)->click();
        turn();
    }
    // Valid only after open(), because the state is reached through the page.
    SettingsState& state() { return page->view().state(); }
    // A person's edit of the topic field, as the Phone tab makes it.
    void edit(const std::string& topic)
    {
        state().topic = topic;
        state().topicDirty = true;
    }
    // Lists the topic of each write in order, so a repeated write shows up as a second entry. It
    // also checks that every write asked for saving.
    std::vector<std::string> storedTopics() const
    {
        std::vector<std::string> topics;
        for (const auto& [config, save] : services.applied) {
            EXPECT_TRUE(save);
            topics.push_back(config.ntfyTopic);
        }
        return topics;
    }

    // Must stay ahead of services and ui, which are constructed on it. Members are destroyed in
    // reverse, so the page goes before the services, the shared state and the loop it was given.
    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    std::unique_ptr<SettingsPage> page;
    std::vector<std::string> calls;
};

// Where a widget stands on the page.
QRect placed(QWidget& widget, QWidget& page)
{
    // A QRect's right() and bottom() are the last pixel inside it, left + width - 1. That is why
    // the expectations add or take away 1 at those edges.
    return QRect(widget.mapTo(&page, QPoint(0, 0)), widget.size());
}

TEST_F(SettingsPageTest, TheHeaderTabsAndDividerStandWhereTheyBelong)
{
    open();
    QWidget& root = *page;
    const QRect back = placed(page->back(), root);
    const QRect quit = placed(page->quit(), root);
    EXPECT_EQ(back.left(), 16);
    EXPECT_GE(back.top(), 14);
    // With 16 points of margin on a page 320 wide, the last column of the button is 303.
    EXPECT_EQ(quit.right(), 320 - 16 - 1);
    EXPECT_EQ(back.center().y(), quit.center().y()) << "centred on one line";
    EXPECT_EQ(page->back().symbol(), "chevron.left");
    EXPECT_EQ(page->back().toolTip(), "Back (Esc)");
    EXPECT_EQ(page->quit().tone(), Tone::secondary);

    struct Tab {
        SettingsTopic topic;
        const char* title;
        const char* symbol;
    };
    const Tab tabs[] = {{SettingsTopic::phone, "Phone", "iphone"},
                        {SettingsTopic::lid, "Lid", "laptopcomputer"},
                        {SettingsTopic::sleep, "Sleep", "moon.zzz"},
                        {SettingsTopic::ai, "Agents", "terminal"},
                        {SettingsTopic::general, "General", "gearshape"}};
    int left = 10;
    int top = -1;
    for (const Tab& expected : tabs) {
        SCOPED_TRACE(expected.title);
        SettingsTab& tab = *page->tabs().tab(expected.topic);
        const QRect at = placed(tab, root);
        EXPECT_EQ(testing::accessibleName(tab), expected.title);
        EXPECT_EQ(tab.symbol(), expected.symbol);
        EXPECT_EQ(at.left(), left) << "2 points after the one before";
        // The row is 300 wide, and four gaps of 2 leave 292 for five tabs, or 58.4 each. Whole
        // pixels cannot share that exactly, hence the tolerance of 1.
        EXPECT_NEAR(at.width(), (300 - 4 * 2) / 5.0, 1) << "the width shared equally";
        EXPECT_GE(at.top(), back.bottom() + 10);
        if (top >= 0) {
            EXPECT_EQ(at.top(), top);
        }
        top = at.top();
        // Start of the next tab: one past this tab's last column, plus the gap of 2.
        left = at.right() + 1 + 2;
    }
    // After the last tab, left has a gap too many; without it the row ends at 310, 10 short of the
    // page's edge.
    EXPECT_EQ(left - 2, 310) << "inset 10 on the right";
    const QRect tabRow = placed(*page->tabs().tab(SettingsTopic::phone), root);
    EXPECT_EQ(placed(page->divider(), root).top(), tabRow.bottom() + 1 + 8);
    EXPECT_EQ(placed(page->view(), root).top(), placed(page->divider(), root).bottom() + 1);
    EXPECT_EQ(placed(page->view(), root).bottom(), 619) << "the form takes the height left";
}

TEST_F(SettingsPageTest, OnlyTheSelectedTabIsMarkedSelectedForAssistiveTechnology)
{
    // Chosen before the page exists, so this covers the tab it opens on; the click further down
    // covers a change.
    ui->settingsTab = SettingsTopic::sleep;
    open();
    for (const SettingsTopicLook& look : settingsTopics) {
        SCOPED_TRACE(look.title);
        SettingsTab& tab = *page->tabs().tab(look.topic);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tab);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::PageTab);
        const bool selected = look.topic == SettingsTopic::sleep;
        EXPECT_EQ(accessible->state().selected, selected);
        EXPECT_EQ(tab.selected(), selected);
    }
    choose(SettingsTopic::general);
    EXPECT_EQ(ui->settingsTab.get(), SettingsTopic::general);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(page->tabs().tab(SettingsTopic::general))->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(page->tabs().tab(SettingsTopic::sleep))->state().selected);
}

TEST_F(SettingsPageTest, EscapeGoesBackAndQuitHasNoShortcut)
{
    open();
    EXPECT_EQ(page->back().shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(page->quit().shortcut().isEmpty());
    page->quit().click();
    EXPECT_EQ(calls, std::vector<std::string>{"quit"});
    calls.clear();
    // The key goes to the form, not to the button, so Back can only be reached through its
    // shortcut.
    QTest::keyClick(page->view().form(), Qt::Key_Escape);
    // The button shows itself pressed for a moment first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"back"});
}

TEST_F(SettingsPageTest, AChangeOfTabReplacesTheFormAndKeepsTheSharedState)
{
    open();
    // Used afterwards just to compare addresses; do not read through it once the tab has changed.
    FormPage* phone = page->view().form();
    ASSERT_NE(phone, nullptr);
    // Any value that differs from a fresh state would do as a marker. It survives only if the new
    // form is given the same state rather than one of its own.
    state().approveConfirm = true;
    choose(SettingsTopic::lid);
    EXPECT_EQ(page->view().page(), SettingsTopic::lid);
    EXPECT_NE(page->view().form(), phone) << "a form of its own";
    EXPECT_TRUE(state().approveConfirm.get());
}

TEST_F(SettingsPageTest, ComingIntoViewReadsWhatItSharesAndTheAppBecomingActiveChecksTheAgentsAgain)
{
    // These differ from what an untouched service would report, so the expectations after open()
    // show that each one was really read.
    services.opensAtLogin = true;
    services.cliLinked = true;
    services.settings.ntfyTopic = "stored";
    services.agentLinks[1] = {.installed = true, .connected = true};
    open();
    EXPECT_TRUE(state().login.get());
    EXPECT_TRUE(state().cliInstalled.get());
    EXPECT_EQ(state().topic.get(), "stored");
    // The page's window becoming active may make the app active too, which checks once more.
    const int checks = services.agentChecks;
    EXPECT_GE(checks, 1);
    EXPECT_TRUE(state().agents.links->at(1).connected);

    // Both values change behind the page's back, so a second reading on activation would show up
    // in the state.
    services.opensAtLogin = false;
    services.settings.ntfyTopic = "changed";
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    turn();
    EXPECT_EQ(services.agentChecks, checks + 1);
    EXPECT_TRUE(state().login.get()) << "the login item is not read again";
    EXPECT_EQ(state().topic.get(), "stored") << "nor the topic";
    // Losing the active state must not start a check; the count stays where the activation left
    // it.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(services.agentChecks, checks + 1);
}

TEST_F(SettingsPageTest, SavingTheTopicTrimsItAndRefusesWhatTheServerWouldNotTake)
{
    const std::string sixtyFour(64, 'a');
    struct Case {
        const char* name;
        std::string edited;
        // What is stored and shown then; nothing: refused.
        std::optional<std::string> stored;
    };
    // Blanks and tabs at the ends are trimmed before the check, but line breaks are not, so one at
    // the very end is refused. Blanks alone trim to an empty topic, which is accepted and stored.
    const Case cases[] = {
        {"64 characters", sixtyFour, sixtyFour},
        {"65 characters", sixtyFour + "b", std::nullopt},
        {"blanks and tabs around it", " \t my-alerts_2 \t", "my-alerts_2"},
        {"blanks only", "  \t ", ""},
        {"a line break", "my\nalerts", std::nullopt},
        {"a line break at the end", "my-alerts\n", std::nullopt},
        {"an accented letter", "café", std::nullopt},
        {"a blank inside", "my alerts", std::nullopt},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Differs from every topic that a case stores. A topic equal to the stored one is not
        // written again, and the case would then see no write.
        services.settings.ntfyTopic = "before";
        services.applied.clear();
        state().note = std::nullopt;
        edit(c.edited);
        state().saveTopic();
        if (c.stored) {
            EXPECT_EQ(storedTopics(), std::vector<std::string>{*c.stored});
            EXPECT_EQ(state().topic.get(), *c.stored) << "shown as stored";
            EXPECT_FALSE(state().topicDirty.get());
            EXPECT_EQ(state().note.get(), std::nullopt);
        } else {
            EXPECT_EQ(storedTopics(), std::vector<std::string>{});
            EXPECT_EQ(state().note.get(), "Topic names can only use letters, numbers, - and _.");
            EXPECT_EQ(state().topic.get(), c.edited) << "the field keeps the edit";
            EXPECT_TRUE(state().topicDirty.get());
            // The note is cleared to prove that the second attempt sets it anew. The refused edit
            // stays dirty, so saving again checks it again instead of passing over it.
            state().note = std::nullopt;
            state().saveTopic();
            EXPECT_EQ(state().note.get(), "Topic names can only use letters, numbers, - and _.") << "refused again";
            EXPECT_EQ(storedTopics(), std::vector<std::string>{});
        }
    }
}

TEST_F(SettingsPageTest, TheSameTopicSavedTwiceIsWrittenOnce)
{
    open();
    edit("my-alerts");
    state().saveTopic();
    state().saveTopic();
    // Trims to the topic already stored, so even a fresh edit leads to no second write.
    edit(" my-alerts");
    state().saveTopic();
    EXPECT_EQ(storedTopics(), std::vector<std::string>{"my-alerts"});
}

TEST_F(SettingsPageTest, LeavingThePhoneTabStoresTheTopicAfterClearingTheNote)
{
    open();
    // Stands for the message of an earlier action. Leaving the tab has to clear it before storing;
    // in the other order the refusal would be wiped out at once.
    state().note = "Sent. Check the ntfy app on your phone.";
    edit("café");
    choose(SettingsTopic::lid);
    EXPECT_EQ(state().note.get(), "Topic names can only use letters, numbers, - and _.") << "cleared, then refused";
    EXPECT_EQ(storedTopics(), std::vector<std::string>{});

    // Coming back clears the refusal but does not reload the stored topic over the edit, so the
    // text can be corrected and stored on the next way out.
    choose(SettingsTopic::phone);
    EXPECT_EQ(state().note.get(), std::nullopt);
    EXPECT_EQ(state().topic.get(), "café") << "the edit is still pending";
    edit("cafe");
    choose(SettingsTopic::lid);
    EXPECT_EQ(storedTopics(), std::vector<std::string>{"cafe"});
    EXPECT_EQ(state().note.get(), std::nullopt);
}

TEST_F(SettingsPageTest, OtherTabChangesNeverStoreAndReloadTheFieldOnlyWhenItIsClean)
{
    ui->settingsTab = SettingsTopic::lid;
    open();
    // Changed without telling the page, so only the change of tab can bring it into the field.
    services.settings.ntfyTopic = "set-elsewhere";
    choose(SettingsTopic::sleep);
    EXPECT_EQ(state().topic.get(), "set-elsewhere") << "clean: shows the stored topic";

    // Marks the field dirty. From here a reload would lose the person's text, so the next changes
    // of tab must leave it alone, and since neither leaves the Phone tab, they must not store it
    // either.
    edit("pending");
    services.settings.ntfyTopic = "set-again";
    choose(SettingsTopic::general);
    choose(SettingsTopic::ai);
    EXPECT_EQ(state().topic.get(), "pending");
    EXPECT_TRUE(state().topicDirty.get());
    EXPECT_EQ(storedTopics(), std::vector<std::string>{});
}

TEST_F(SettingsPageTest, ClosingThePageStoresAnEditedTopic)
{
    // Closing stores the edit from whichever tab is open; the Phone tab need not be the one
    // showing.
    ui->settingsTab = SettingsTopic::general;
    open();
    edit("late-edit");
    // No turn follows, so the topic has to be stored while the page is being hidden, not by work
    // posted for later.
    page->hide();
    EXPECT_EQ(storedTopics(), std::vector<std::string>{"late-edit"});
}

} // namespace
} // namespace quorvello
