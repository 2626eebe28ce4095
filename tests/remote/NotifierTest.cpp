/*
 * Checks what a person gets to see, hear and receive as a push when an agent finishes, waits or
 * has a note to pass on. The notifier hooks into the engine's callbacks when it is created; the
 * tests set the engine's configuration and state, call those callbacks as the engine would, and
 * read from the fakes what was shown, played and sent. Pushes are answered by hand, and their
 * completions arrive only when the loop gets its turn. One test plays its sounds on the emulated
 * machine instead.
 */
#include "remote/Notifier.h"

#include "engine/EngineTest.h"
#include "hostlinux/LinuxServices.h"
#include "menubar/EngineServices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::EngineTest;
using testing::onBattery;

// A notifier on the services of a passive engine, with the alerts' host services faked: what was shown, played and
// pushed.
struct NotifierTest : EngineTest {
    FakeUserNotifications center;
    FakeSystemSounds sounds;
    FakeUrlSession http;
    // Declared after the fakes it points to and before the engine, so the fakes are in place when
    // the engine starts and are still there while it is taken down.
    ScopedHost alerts{{.userNotifications = &center, .systemSounds = &sounds, .urlSession = &http}};
    std::shared_ptr<Engine> engine = start(true);
    EngineServices services{engine};

    // Changes a copy and hands it to the engine as a whole, so a test names just the settings it
    // needs and the others keep their values.
    void configure(const std::function<void(Config&)>& change)
    {
        Config config = engine->config.get();
        change(config);
        engine->apply(config, false);
    }
};

TEST_F(NotifierTest, FinishedAlertTellsHowLongHowItEndedAndWhenTheMacSleeps)
{
    // The defaults describe an alert with the lid open and no battery reading, in automatic mode
    // with sleep when done. A case names only what differs.
    struct Case {
        std::string label = "";
        double minutes = 45;
        bool lidClosed = false;
        std::optional<int> battery = std::nullopt;
        bool held = false;
        Mode mode = Mode::auto_;
        bool sleepWhenDone = true;
        int quietMinutes = 5;
        std::string body = "";
    };
    // The quiet time of 5 minutes leaves 3 in the text; 3, 2 and 1 all give 1, so the alert does
    // not promise sleep in 0 minutes.
    const std::string sleeps3 = ". Sleeps in 3 min if nothing else starts.";
    // Minutes are cut, not rounded: 89.9 gives 89. From 90 on the text counts in hours and drops a
    // zero decimal. The sentence about sleeping needs a closed lid, automatic mode, sleep when
    // done and no hold; the last four cases take away one of the latter three conditions at a
    // time.
    const Case cases[] = {
        {.label = "just under an hour and a half", .minutes = 89.9, .body = "Busy for 89 min"},
        {.label = "an hour and a half", .minutes = 90, .body = "Busy for 1.5 hours"},
        {.label = "two hours", .minutes = 120, .body = "Busy for 2 hours"},
        {.label = "ten hours", .minutes = 600, .body = "Busy for 10 hours"},
        {.label = "quiet 1", .lidClosed = true, .quietMinutes = 1,
         .body = "Busy for 45 min with the lid closed. Sleeps in 1 min if nothing else starts."},
        {.label = "quiet 2", .lidClosed = true, .quietMinutes = 2,
         .body = "Busy for 45 min with the lid closed. Sleeps in 1 min if nothing else starts."},
        {.label = "quiet 3", .lidClosed = true, .quietMinutes = 3,
         .body = "Busy for 45 min with the lid closed. Sleeps in 1 min if nothing else starts."},
        {.label = "quiet 5, battery", .lidClosed = true, .battery = 57,
         .body = "Busy for 45 min with the lid closed · battery 57%" + sleeps3},
        {.label = "lid open", .battery = 57, .body = "Busy for 45 min · battery 57%"},
        {.label = "a hold", .lidClosed = true, .held = true, .body = "Busy for 45 min with the lid closed"},
        {.label = "mode off", .lidClosed = true, .mode = Mode::off, .body = "Busy for 45 min with the lid closed"},
        {.label = "mode on", .lidClosed = true, .mode = Mode::on, .body = "Busy for 45 min with the lid closed"},
        {.label = "no sleep when done", .lidClosed = true, .sleepWhenDone = false,
         .body = "Busy for 45 min with the lid closed"},
    };
    Hold hold;
    hold.id = "0badf00d";
    hold.reason = "Build";
    hold.created = now();
    const auto notifier = Notifier::create(services, loop);
    for (const Case& c : cases) {
        // Each setting and state a case may vary is set again in every round, so nothing carries
        // over from the case before.
        configure([&](Config& config) {
            config.mode = c.mode;
            config.sleepWhenDone = c.sleepWhenDone;
            config.quietMinutes = c.quietMinutes;
        });
        engine->lidClosed = c.lidClosed;
        engine->battery = c.battery ? std::optional(onBattery(*c.battery)) : std::nullopt;
        engine->holds = c.held ? std::vector<Hold>{hold} : std::vector<Hold>{};
        // Emptied so that the one notification expected below belongs to this case.
        center.shown.clear();
        notifier->finished("Claude Code", c.minutes, false, AgentState::idle);
        ASSERT_EQ(center.shown.size(), 1u) << c.label;
        EXPECT_EQ(center.shown[0].body, c.body) << c.label;
    }
}

TEST_F(NotifierTest, TitleSaysHowTheAgentEndedAndGoneWinsOverItsState)
{
    struct Case {
        bool gone;
        std::optional<AgentState> state;
        std::string title;
    };
    // An agent that is gone is reported as closed even if it was last seen waiting. Idle, working
    // and an unknown state all read as "went idle".
    const Case cases[] = {
        {true, AgentState::waiting, "Codex closed"},        {true, std::nullopt, "Codex closed"},
        {false, AgentState::waiting, "Codex is waiting for you"}, {false, AgentState::finished, "Codex finished"},
        {false, AgentState::idle, "Codex went idle"},       {false, AgentState::working, "Codex went idle"},
        {false, std::nullopt, "Codex went idle"},
    };
    const auto notifier = Notifier::create(services, loop);
    for (const Case& c : cases) {
        engine->onFinished("Codex", 3, c.gone, c.state);
        ASSERT_FALSE(center.shown.empty());
        // The list grows from case to case, so the newest entry is the one to look at.
        EXPECT_EQ(center.shown.back().title, c.title);
    }
}

TEST_F(NotifierTest, EachSettingGatesItsOwnPartOfTheAlert)
{
    // The first three fields are settings, the last three say which parts of the alert must
    // follow.
    struct Case {
        bool notifyDone;
        bool doneChime;
        std::string topic;
        bool chimes;
        bool pushes;
        bool notes;
    };
    // The second row shows that notifyDone governs the notification alone: with it off, the chime
    // and the push still go out.
    const Case cases[] = {
        {true, true, "alerts", true, true, true},
        {false, true, "alerts", true, true, false},
        {true, false, "", false, false, true},
        {false, false, "", false, false, false},
    };
    const auto notifier = Notifier::create(services, loop);
    for (const Case& c : cases) {
        configure([&](Config& config) {
            config.notifyDone = c.notifyDone;
            config.doneChime = c.doneChime;
            config.ntfyTopic = c.topic;
        });
        sounds.played.clear();
        http.sent.clear();
        center.shown.clear();
        engine->onFinished("Claude Code", 12, false, AgentState::finished);
        EXPECT_EQ(sounds.played, c.chimes ? std::vector<std::string>{"Glass"} : std::vector<std::string>{});
        // An assertion that ends the test, because the lines below read the first entry.
        ASSERT_EQ(http.sent.size(), c.pushes ? 1u : 0u);
        EXPECT_EQ(center.shown.size(), c.notes ? 1u : 0u);
        if (c.pushes) {
            // The topic becomes the last part of the address, and the alert's text is the request
            // body.
            EXPECT_EQ(http.sent[0].request.url, "https://ntfy.sh/alerts");
            EXPECT_EQ(http.sent[0].request.body, "Busy for 12 min");
        }
    }

    // Waiting for the person: a push and a notification, never the chime.
    configure([](Config& config) {
        config.notifyDone = true;
        config.doneChime = true;
        config.ntfyTopic = "alerts";
    });
    sounds.played.clear();
    http.sent.clear();
    center.shown.clear();
    engine->onNeedsYou("Claude Code");
    EXPECT_TRUE(sounds.played.empty());
    ASSERT_EQ(http.sent.size(), 1u);
    const NotificationContent waiting{"Claude Code is waiting for you",
                                      "It asked for your approval. It stays awake for up to 30 min."};
    EXPECT_EQ(center.shown, std::vector{waiting});
    // The title travels as a header and the text as the body, so the push says the same as the
    // notification.
    EXPECT_EQ(http.sent[0].request.headers,
              (std::vector<std::pair<std::string, std::string>>{{"Title", waiting.title}, {"Tags", "laptop"}}));
    EXPECT_EQ(http.sent[0].request.body, waiting.body);
}

TEST_F(NotifierTest, NotesThatWaitedAreShownInOrderOnceThenNotesGoStraightThrough)
{
    // Notes that came up before there was a notifier. Creating it must show them in this order and
    // empty the list, or they would be shown again.
    engine->pendingNotes = {{"Settings file couldn't be read", "first"}, {"Holds couldn't be read", "second"}};
    const auto notifier = Notifier::create(services, loop);
    EXPECT_EQ(center.shown, (std::vector<NotificationContent>{{"Settings file couldn't be read", "first"},
                                                               {"Holds couldn't be read", "second"}}));
    EXPECT_TRUE(engine->pendingNotes->empty());

    // With the notifier in place the callback shows the note itself; the list of waiting notes
    // stays empty.
    engine->onNote("Settings file change ignored", "third");
    EXPECT_EQ(center.shown.size(), 3u);
    EXPECT_TRUE(engine->pendingNotes->empty());
}

TEST_F(NotifierTest, RefusedNotificationsLeaveTheChimeAndThePush)
{
    // Refused before the notifier exists, so it never works with a permission it had earlier.
    center.granted = false;
    configure([](Config& config) {
        config.doneChime = true;
        config.ntfyTopic = "alerts";
    });
    const auto notifier = Notifier::create(services, loop);
    engine->onFinished("Claude Code", 12, false, std::nullopt);
    EXPECT_TRUE(center.shown.empty());
    // Creating the notifier and raising one alert together ask for permission once.
    EXPECT_EQ(center.authorizationRequests, 1);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"Glass"});
    EXPECT_EQ(http.sent.size(), 1u);
}

TEST_F(NotifierTest, CallbacksDoNothingOnceTheNotifierIsGoneAndItsPushesAreCalledOff)
{
    configure([](Config& config) { config.ntfyTopic = "alerts"; });
    auto notifier = Notifier::create(services, loop);
    engine->onFinished("Claude Code", 12, false, std::nullopt);
    ASSERT_EQ(http.sent.size(), 1u);
    // Lets go of the notifier while the engine keeps its callbacks. They must not hold it alive:
    // the push still under way is cancelled right here, and the calls below find nobody to act.
    notifier.reset();
    EXPECT_TRUE(http.sent[0].transfer->cancelled());

    engine->onFinished("Claude Code", 12, false, std::nullopt);
    engine->onNeedsYou("Claude Code");
    engine->onNote("Settings file change ignored", "body");
    // Both counts come from the alert before the reset.
    EXPECT_EQ(center.shown.size(), 1u);
    EXPECT_EQ(http.sent.size(), 1u);
}

TEST_F(NotifierTest, PushCompletionLearnsWhetherTheServerTookIt)
{
    std::vector<bool> answers;
    auto taken = Notifier::push(loop, "alerts", "T", "B", [&](bool accepted) { answers.push_back(accepted); });
    auto failed = Notifier::push(loop, "alerts", "T", "B", [&](bool accepted) { answers.push_back(accepted); });
    // A topic with blanks is turned down before any request is made, and the completion runs
    // inside this call, which is why it is the first answer although it was pushed last.
    auto refused = Notifier::push(loop, "not a topic", "T", "B", [&](bool accepted) { answers.push_back(accepted); });
    EXPECT_EQ(answers, std::vector<bool>{false});   // at once, with nothing sent
    ASSERT_EQ(http.sent.size(), 2u);
    // The first push gets status 200 and counts as taken; the second gets no status, only an error
    // text.
    http.answer(0, {200, "{}", ""});
    http.answer(1, {std::nullopt, "", "timed out"});
    EXPECT_EQ(answers.size(), 1u);   // not before the loop's turn
    loop.runReady();
    // The refused topic first, then the two requests in the order they were answered.
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));
}

// The emulated machine records what played: a chime the machine lacks plays "Glass" instead.
TEST_F(NotifierTest, MissingChimePlaysGlassOnTheMachine)
{
    testing::TempMachine machine;
    LinuxSystemSounds machineSounds;
    // Swaps the fake sounds for ones that play on the emulated machine, for the length of this
    // test.
    const ScopedHost onMachine({.systemSounds = &machineSounds});
    configure([](Config& config) {
        config.doneChime = true;
        config.chimeSound = "Nope";
    });
    const auto notifier = Notifier::create(services, loop);
    // Waiting plays no chime: a sound here would make a fourth entry in the list below.
    engine->onNeedsYou("Claude Code");
    engine->onFinished("Claude Code", 12, false, std::nullopt);
    // A name with a path in it falls back to "Glass" as well. "Submarine" is there to show that a
    // sound the machine has is played as chosen.
    configure([](Config& config) { config.chimeSound = "../Tink"; });
    engine->onFinished("Claude Code", 12, false, std::nullopt);
    configure([](Config& config) { config.chimeSound = "Submarine"; });
    engine->onFinished("Claude Code", 12, false, std::nullopt);

    std::vector<std::string> played;
    // Held in a local so that the loop walks the records of a state that lives as long as it runs.
    const MachineState state = machine.state();
    for (const auto& record : state.json().at("soundsPlayed"))
        played.push_back(record.at("name"));
    EXPECT_EQ(played, (std::vector<std::string>{"Glass", "Glass", "Submarine"}));
}

} // namespace
} // namespace quorvello
