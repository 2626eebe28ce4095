/*
 * Drives the agents page of the settings as a person would, by clicking named controls and
 * pressing Escape, and checks both what it shows and what it asks of the services. The tests
 * change the fake services' state, announce it with changed() and give the loop a turn before they
 * look at the page again. They cover the approve-everything switch with its confirmation, the
 * connect rows, and the tools below them. Answers from the services end up in the page's shared
 * note, which several checks read.
 */
#include "SettingsTabTest.h"

#include "commands/SetupPrompt.h"
#include "menubar/ApproveConfirm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using Agent = AgentConnect::Agent;

class AgentsPageTest : public testing::SettingsTabTest {
protected:
    bool confirming() { return page->findChild<ApproveConfirm*>() != nullptr; }
    void escape()
    {
        // The same key cancels an open confirmation or leaves the page, so the tests look at both
        // confirming() and the count of backs.
        QTest::keyClick(&page->view(), Qt::Key_Escape);
        turn();
    }
    // The agents' check marks that show.
    int checkMarks()
    {
        // The search also returns hidden marks, so each one is tested for being visible within the
        // page.
        int shown = 0;
        for (QWidget* mark : page->findChildren<QWidget*>())
            if (mark->property("symbol") == "checkmark.circle.fill" && mark->isVisibleTo(page.get())) {
                EXPECT_EQ(mark->toolTip(), "Connected");
                ++shown;
            }
        return shown;
    }
    // Whether each agent's connect button is enabled, in the rows' order.
    std::vector<bool> connectButtons()
    {
        // Either label counts, because a row's button changes its text once the agent is
        // connected.
        std::vector<bool> enabled;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            if (button->text() == "Connect" || button->text() == "Reconnect")
                enabled.push_back(button->isEnabled());
        return enabled;
    }
};

TEST_F(AgentsPageTest, TheSwitchAsksFirstAndTheProblemRowOffersTryAgainOutsideTheConfirmation)
{
    open(SettingsTopic::ai);
    EXPECT_TRUE(shows("Approve everything automatically"));
    EXPECT_TRUE(shows("Risky: agents never ask before acting"));
    EXPECT_FALSE(shows("Try Again"));

    // A known note, so that a cancel that wrote or cleared it would be noticed.
    state().note = "Earlier";
    click("Approve everything automatically");
    EXPECT_TRUE(confirming()) << "in the switch's place";
    EXPECT_FALSE(shows("Approve everything automatically"));
    EXPECT_TRUE(services.approveTurnOns.empty()) << "the switch itself turns nothing on";
    // The problem arrives while the confirmation is open; its row has to wait until that closes.
    services.approve.problem = "Couldn't put your Codex settings back.";
    services.changed();
    turn();
    EXPECT_FALSE(shows("Try Again")) << "never while the confirmation shows";
    keep("agents-confirm");

    escape();
    EXPECT_FALSE(confirming()) << "Escape cancels the confirmation, before the page's Back";
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(state().note.get(), "Earlier") << "Cancel keeps the note";
    EXPECT_TRUE(shows("Couldn't put your Codex settings back."));
    // Trying again is another request to turn approval off, and its answer replaces the note.
    click("Try Again");
    EXPECT_EQ(services.approveTurnOffs, 1);
    EXPECT_EQ(state().note.get(), services.approveOffAnswer);

    click("Approve everything automatically");
    // No end is picked in the confirmation, so this also pins the one chosen from the start: when
    // the work finishes.
    click("Turn On");
    EXPECT_FALSE(confirming());
    EXPECT_EQ(services.approveTurnOns, std::vector<AutoApprove::Ends>{AutoApprove::Ends::work});
    EXPECT_EQ(state().note.get(), services.approveOnAnswer);

    // On without a line about its end reads plain "On"; the line, once there, is shown in red.
    services.approve = {.on = true, .endsLine = std::nullopt, .problem = std::nullopt};
    services.changed();
    turn();
    EXPECT_TRUE(shows("On"));
    services.approve.endsLine = "Turns off when the work finishes";
    services.changed();
    turn();
    ASSERT_TRUE(shows("Turns off when the work finishes"));
    EXPECT_EQ(control<TextLabel>("Turns off when the work finishes").tone(), Tone::red);
    // Turning off needs no confirmation. This is the second request, after the one from Try Again.
    click("Approve everything automatically");
    EXPECT_EQ(services.approveTurnOffs, 2) << "switched off at once";

    QTest::keyClick(&page->view(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return backs == 1; })) << "without the confirmation, Escape goes back";
}

TEST_F(AgentsPageTest, EachAgentConnectsThroughItsRowAndAllWaitWhileOneRuns)
{
    // Index 1 is Codex, the only one of the three agents connected at first: two buttons say
    // Connect and one says Reconnect.
    services.agentLinks[1] = {.installed = true, .connected = true};
    services.connectAnswers[Agent::claudeCode] = "Connected. Restart Claude Code to pick Quorvello up.";
    open(SettingsTopic::ai);
    EXPECT_EQ(testing::shownNames(*page).count("Connect"), 2);
    EXPECT_EQ(testing::shownNames(*page).count("Reconnect"), 1);
    EXPECT_EQ(checkMarks(), 1) << "beside Codex";

    // From here on jobs are held. The check made on opening has already run, so job 0 is the
    // connect and job 1 the check that follows it.
    deferWork = true;
    click("Connect");
    EXPECT_EQ(services.agentConnects, std::vector<Agent>{Agent::claudeCode});
    EXPECT_EQ(connectButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(control<QAbstractButton>("Copy").isEnabled()) << "the tools stay enabled";
    EXPECT_EQ(state().note.get(), "Connecting Claude Code…");
    keep("agents-connecting");

    // The link changes now, but the row shows it only after the second check has run.
    services.agentLinks[0] = {.installed = true, .connected = true};
    jobs.at(0)();
    turn();
    EXPECT_EQ(state().note.get(), "Connected. Restart Claude Code to pick Quorvello up.");
    EXPECT_EQ(connectButtons(), (std::vector<bool>{true, true, true}));
    ASSERT_EQ(jobs.size(), 2u) << "the connections are checked again";
    jobs.at(1)();
    turn();
    EXPECT_EQ(testing::shownNames(*page).count("Reconnect"), 2);
    EXPECT_EQ(checkMarks(), 2);

    // The first Reconnect button now belongs to Claude Code, since its row comes before that of
    // Codex; connecting again is the same request.
    click("Reconnect");
    EXPECT_EQ(services.agentConnects, (std::vector<Agent>{Agent::claudeCode, Agent::claudeCode}));
}

TEST_F(AgentsPageTest, TheToolsCopyThePromptInstallTheCommandAndShowTheFiles)
{
    // Other text is put there first, so that a prompt left over from before cannot make the check
    // pass.
    QGuiApplication::clipboard()->setText("something else");
    open(SettingsTopic::ai);
    click("Copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), setupPrompt);
    EXPECT_EQ(state().note.get(), "Copied. Paste it into Claude or Codex and it sets Quorvello up with you.");

    std::vector<bool> pinned;
    // Called while the password prompt would be up, the one moment at which the pin can be
    // observed from inside the install.
    services.duringAdmin = [&] { pinned.push_back(ui->pinned.get()); };
    services.installFailure = "Setup cancelled.";
    click("Install…");
    EXPECT_EQ(services.cliPrompts,
              std::vector<std::string>{"Quorvello needs your password to install the quorvello command."});
    EXPECT_EQ(pinned, std::vector<bool>{true}) << "pinned around the password prompt";
    loop.advance(500ms);
    EXPECT_FALSE(ui->pinned.get()) << "and unpinned half a second after";
    EXPECT_EQ(state().note.get(), "Setup cancelled.");
    EXPECT_TRUE(shows("Install…"));

    // The same button is tried again without the failure. A success is shown by "Installed" in the
    // button's place, so the old note stays.
    services.installFailure.reset();
    click("Install…");
    EXPECT_TRUE(shows("Installed"));
    EXPECT_FALSE(shows("Install…"));
    EXPECT_EQ(state().note.get(), "Setup cancelled.") << "a success leaves the note";

    // The services only record the path and the address they are given, which is what the checks
    // compare.
    click("Show in Finder");
    EXPECT_EQ(services.revealed, std::vector<std::string>{services.settingsPath});
    click("Grant Full Disk Access…");
    EXPECT_EQ(services.openedURLs, std::vector<std::string>{
                                       "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"});
    keep("agents-tools");
}

} // namespace
} // namespace quorvello
