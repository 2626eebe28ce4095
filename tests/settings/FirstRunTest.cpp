/*
 * Tests the first-run view, which shows a welcome step until setup is ready and then a step for
 * connecting agents and a phone. The fake services decide how setup and the checks turn out, and
 * the view follows them when they announce a change. Time is virtual, so delays such as the half
 * second of pinning pass at once, while the agents' checks run in the background and have to be
 * waited for. Several tests also keep a picture of the view as an artifact.
 */
#include "settings/FirstRunView.h"

#include "core/VirtualLoop.h"
#include "menubar/Controls.h"
#include "menubar/RecordingServices.h"
#include "settings/WelcomeStep.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::named;
using testing::shownNames;
using Agent = AgentConnect::Agent;

// The first-run view on recording services in virtual time, shown 288 wide as in the panel.
class FirstRunTest : public ::testing::Test {
protected:
    FirstRunTest() : services(loop), ui(std::make_shared<UIState>(loop)) {}

    void show()
    {
        // Each callback leaves a word in one list, so a test sees not only which were called but
        // in what order.
        FirstRunCallbacks callbacks{.openPhoneSettings = [this] { calls.push_back("phone"); },
                                    .done = [this] { calls.push_back("done"); }};
        view = std::make_unique<FirstRunView>(services, *ui, loop, std::move(callbacks));
        view->setFixedWidth(288);
        view->show();
        turn();
    }
    // What the view shows, as tall as its width makes it, as in the panel.
    QImage picture()
    {
        // Posted layout work has to be done before the height is asked for, or the picture could
        // be cut to an outdated size.
        testing::settle();
        view->setFixedHeight(view->heightForWidth(288));
        return view->grab().toImage();
    }
    // One turn of the app's loop: the services' notices, then Qt's own posted work.
    void turn()
    {
        // The order matters: the services' notices make the view change, and only then is there Qt
        // work to settle.
        loop.advance(0s);
        testing::settle();
    }
    QAbstractButton* button(const QString& title) { return named<QAbstractButton>(*view, title); }
    bool shows(const QString& name) { return shownNames(*view).contains(name); }
    // Waits for the background work's results to come back to the loop.
    void waitForWork(const std::function<bool()>& done)
    {
        // The loop is run until the result is there, with ten seconds as the limit; the widgets
        // are settled afterwards so that they show it.
        ASSERT_TRUE(loop.waitFor(done, 10s));
        testing::settle();
    }

    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    // Comes after the loop, the services and the state it refers to, so it is destroyed before
    // them.
    std::unique_ptr<FirstRunView> view;
    std::vector<std::string> calls;
};

TEST_F(FirstRunTest, ASuccessfulSetupMovesOnToTheAgentsByItselfPinnedAndWorkingWhileItRuns)
{
    show();
    // The full list in order, so an added, missing or moved text fails as well.
    EXPECT_EQ(shownNames(*view), (QStringList{"Quorvello", "Close the lid.", "Your work keeps going.",
                                              "Stays awake with the lid shut while your agents work",
                                              "Sleeps when the work is done or the battery runs low",
                                              "Check on it from your phone", "Continue",
                                              "macOS asks for your password once."}));
    testing::keepArtifact(picture(), "settings/first-run-welcome");

    // Runs in the middle of the setup, the only time at which the busy button and the pin can be
    // seen. It then reports setup as ready, which is what moves the view on.
    services.onRunSetup = [&] {
        EXPECT_TRUE(ui->pinned.get());
        QAbstractButton* working = button("Setting Up…");
        ASSERT_NE(working, nullptr);
        EXPECT_FALSE(working->isEnabled());
        services.isSetupReady = true;
    };
    button("Continue")->click();
    EXPECT_EQ(services.setupRuns, 1);
    EXPECT_TRUE(ui->pinned.get()) << "until half a second after the step";
    turn();
    EXPECT_TRUE(shows("Connect your agents")) << "no other action needed";
    EXPECT_FALSE(shows("Continue"));
    // Virtual time, so the half second costs no real waiting.
    loop.advance(500ms);
    EXPECT_FALSE(ui->pinned.get());
}

TEST_F(FirstRunTest, AFailedSetupShowsWhyInRedWithContinueEnabledAgain)
{
    show();
    // Setup fails but the view stays on the welcome step, because readiness was not set.
    services.onRunSetup = [&] { services.setupFailure = "Setup cancelled."; };
    button("Continue")->click();
    turn();
    auto* error = named<TextLabel>(*view, "Setup cancelled.");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    EXPECT_EQ(error->tone(), Tone::red);
    EXPECT_EQ(error->textStyle(), TextStyle::caption);
    ASSERT_NE(button("Continue"), nullptr);
    EXPECT_TRUE(button("Continue")->isEnabled());
    testing::keepArtifact(picture(), "settings/first-run-failed");

    // A second try that succeeds has to clear the earlier failure as well as move on.
    services.onRunSetup = [&] {
        services.setupFailure.reset();
        services.isSetupReady = true;
    };
    button("Continue")->click();
    turn();
    EXPECT_TRUE(shows("Connect your agents"));
    EXPECT_FALSE(shows("Setup cancelled."));
}

TEST_F(FirstRunTest, ASetupLostLaterBringsTheWelcomeBack)
{
    services.isSetupReady = true;
    show();
    EXPECT_TRUE(shows("Connect your agents"));
    // The step is chosen anew at each notice, not only moved forward, so losing setup leads back.
    services.isSetupReady = false;
    services.changed();
    turn();
    EXPECT_TRUE(shows("Continue"));
    EXPECT_FALSE(shows("Connect your agents"));
}

TEST_F(FirstRunTest, TheAgentsShowWhatTheChecksFindAndEveryoneIsOfferedConnect)
{
    services.isSetupReady = true;
    // In row order Claude Code, Codex and the Claude app: missing, installed, connected. The
    // missing one still gets a Connect button beside "not found", while the connected one has a
    // check mark and no button.
    services.agentLinks = {{{.installed = false}, {.installed = true}, {.installed = true, .connected = true}}};
    show();
    waitForWork([&] { return testing::shownSymbol(*view, "checkmark.circle.fill") != nullptr; });
    EXPECT_EQ(shownNames(*view),
              (QStringList{"Connect your agents", "So Quorvello knows when they're working, waiting for you, or done.",
                           "Claude Code", "not found", "Connect", "Codex", "Connect", "Claude app", "Pair your phone",
                           "Done"}));
    EXPECT_EQ(testing::shownSymbol(*view, "checkmark.circle.fill")->toolTip(), "Connected");
    testing::keepArtifact(picture(), "settings/first-run-connect");
}

TEST_F(FirstRunTest, AConnectShowsItsProgressThenItsSentenceAndTheCheckMarkAfterTheCheckAgain)
{
    services.isSetupReady = true;
    services.agentLinks[1].installed = true;
    services.connectAnswers[Agent::codex] = "Added to Codex (~/.codex/config.toml). New sessions can use Quorvello.";
    // Work is held until it is finished by number: 0 is the first check, 1 the connect, and 2 the
    // check after it.
    services.holdWork = true;
    show();
    services.finishWork(0);
    // Only Codex is installed, so two rows saying "not found" prove that the first check's result
    // has arrived.
    waitForWork([&] { return shownNames(*view).count("not found") == 2; });

    // The rows' Connect buttons, in the order of the agents, shown or not.
    const auto connectButtons = [&] {
        // Buttons are matched by accessible name and hidden ones are included, so a position keeps
        // meaning the same agent after a row's button disappears.
        std::vector<QAbstractButton*> buttons;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
            if (testing::accessibleName(*button) == "Connect")
                buttons.push_back(button);
        return buttons;
    };
    const auto connects = [&] {
        std::vector<bool> enabled;
        for (QAbstractButton* button : connectButtons())
            enabled.push_back(button->isEnabled());
        return enabled;
    };
    // Position 1 is Codex.
    connectButtons().at(1)->click();
    turn();
    EXPECT_EQ(services.agentConnects, std::vector<Agent>{Agent::codex});
    EXPECT_TRUE(shows("Connecting Codex…"));
    EXPECT_EQ(connects(), (std::vector<bool>{false, false, false})) << "one connect at a time";
    EXPECT_TRUE(button("Pair your phone")->isEnabled());
    EXPECT_TRUE(button("Done")->isEnabled());

    // The agent counts as connected from now on, but the view may not show it before the second
    // check reports it.
    services.agentLinks[1].connected = true;
    services.finishWork(1);
    // Reached when the second check has been asked for; its result is still held until work 2 is
    // finished.
    waitForWork([&] { return services.agentChecks == 2; });
    turn();
    EXPECT_TRUE(shows("Added to Codex (~/.codex/config.toml). New sessions can use Quorvello."));
    EXPECT_EQ(connects(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(testing::shownSymbol(*view, "checkmark.circle.fill"), nullptr) << "not before the check";

    services.finishWork(2);
    waitForWork([&] { return testing::shownSymbol(*view, "checkmark.circle.fill") != nullptr; });
    turn();
    // All three buttons still exist, but only two are shown: the one for Codex has given way to
    // the check mark.
    EXPECT_EQ(connects().size(), 3u);
    EXPECT_EQ(shownNames(*view).count("Connect"), 2);
}

TEST_F(FirstRunTest, PairYourPhoneEndsTheOnboardingBeforeItOpensThePhoneSettingsAndDoneOnlyEndsIt)
{
    services.isSetupReady = true;
    show();
    // One click makes both calls, and "done" must come first.
    button("Pair your phone")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"done", "phone"}));
    calls.clear();
    button("Done")->click();
    EXPECT_EQ(calls, std::vector<std::string>{"done"});
}

TEST_F(FirstRunTest, TheWelcomeIconIs44Square)
{
    show();
    QWidget* icon = named(*view, "Quorvello");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(WelcomeStep::iconSide, WelcomeStep::iconSide));
    // The literal size is checked besides the constant, so changing the constant alone is noticed
    // too.
    EXPECT_EQ(icon->size(), QSize(44, 44));
}

} // namespace
} // namespace quorvello
