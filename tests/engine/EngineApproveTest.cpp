/*
 * Tests how an engine watches the window in which Claude Code and Codex act without asking, how it
 * ends that window and how it tells of it. Some cases put a fake window under the engine and count
 * its calls; others use the real record and settings files in a temporary home. Time moves by
 * ticks of two seconds, and the engine looks at the window on every fifth one, so an end is
 * noticed up to ten seconds late. Within one check work is marked first, then the window is asked
 * whether it ends, and the status is refreshed after that.
 */
#include "engine/EngineTest.h"

#include "agents/ApproveWindow.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "platform/Heartbeat.h"
#include "platform/Setup.h"

namespace quorvello {
namespace {

using testing::EngineMachineTest;
using testing::EngineTest;
using testing::readText;
using testing::ScopedEnv;
using testing::writeText;

using namespace std::chrono_literals;

const std::string title = "Approve everything is off";
// The one note for a failed put-back, the same whichever file failed. The cause itself goes into
// the status, so the tests look for it there.
const std::string notPutBack = "Couldn't put your Claude Code and Codex settings back yet; Quorvello keeps trying.";
// What turnApproveOn returns once the window is on. Inside FakeWindow the same name means its bool
// member, which hides this constant.
const std::string on = "On. New Claude Code and Codex sessions won't ask.";

// A window that ends with the work or at a time, as the record keeps it; a put-back that fails stores its problem.
struct FakeWindow final : AutoApprove::Window {
    bool on = true;
    bool endsWithWork = false;
    std::optional<Time> endsAt;
    bool seen = false;
    // The problem of the last failed put-back. While it is set it takes over the window: the
    // status shows it, new work is no longer recorded, and expiry asks for another try whatever
    // the time.
    std::optional<std::string> stored;
    bool putBackFails = false;
    // Counts each call, also one that changes nothing, so a test can tell an engine that marks
    // once from one that marks at every check.
    int marks = 0;
    int turnOffs = 0;

    bool isOn() const override { return on; }
    // The first case that fits wins: off, then a stored problem, then an end with the work. The
    // last line is a fixed text that does not follow endsAt: a window whose end is a second ago
    // still says 12:30.
    AutoApprove::Status status() const override
    {
        if (!on)
            return {};
        if (stored)
            return {true, "Couldn't put your settings back yet", stored};
        if (endsWithWork)
            return {true, seen ? "Turns off when the work finishes" : "Turns off when the next work finishes", {}};
        return {true, "Turns off at 12:30", {}};
    }
    bool sawWork() const override { return seen; }
    void markWork() override
    {
        ++marks;
        seen = seen || (endsWithWork && !stored);
    }
    // The order decides the reason given. A stored problem comes before everything, and a time
    // limit before finished work, so a window past its limit reports the limit even if the work
    // stopped too. It does not look at `on`; the caller has to ask isOn first.
    std::optional<std::string> expiry(bool holdingForWork, Time now) const override
    {
        if (stored)
            return std::string(AutoApprove::retry);
        if (endsAt && now >= *endsAt)
            return endsWithWork ? "No work started for a day" : "Its time was up";
        if (endsWithWork && seen && !holdingForWork)
            return "The work finished";
        return std::nullopt;
    }
    // A failure leaves the window on, keeps the short problem for the status and throws the longer
    // message. A later call that works clears the problem, which ends the retries.
    void turnOff() override
    {
        ++turnOffs;
        if (putBackFails) {
            stored = "Couldn't write ~/.claude/settings.json";
            throw SetupError("Couldn't write ~/.claude/settings.json. Approve everything may still be on; Quorvello "
                             "keeps trying.");
        }
        on = false;
        stored.reset();
    }
    // Quitting is not what these tests are about.
    AutoApprove::Unwatched endUnwatched() override { return AutoApprove::Unwatched::kept; }
};

struct EngineApproveTest : EngineTest {
    FakeWindow window;
    // Declared after the window it refers to, so it is destroyed before it.
    AutoApprove::ScopedWindow scope{window};
    std::vector<Engine::Note> noted;

    // The note listener is attached only after the start, so a note sent during the start would
    // not be in `noted`.
    std::shared_ptr<Engine> started(bool passive = false)
    {
        auto engine = start(passive);
        engine->onNote = [this](const std::string& t, const std::string& body) { noted.push_back({t, body}); };
        return engine;
    }
    // An agent at work just now, which keeps the engine holding for work for the quiet minutes.
    void working(Engine& engine) const { engine.lastWork = Engine::AgentSighting{now(), "Codex"}; }
    // One tick is two seconds, so ticks(5) is ten seconds and takes in exactly one check of the
    // window.
    void ticks(int count) { loop.advance(count * 2s); }
};

// Both halves give the engine something to get wrong. The first plants a stale status that the
// check must replace with an empty one; the second gives a passive engine an expired window, work
// at hand and a stored problem, and still expects no call to markWork or turnOff.
TEST_F(EngineApproveTest, OffOrInAPassiveEngineTheCheckOnlyRefreshesTheStatus)
{
    window.on = false;
    auto engine = started();
    engine->approve = AutoApprove::Status{true, "Stays on until you turn it off", "Its record is damaged"};
    engine->checkApprove();
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});

    window.on = true;
    window.endsAt = now() - 1s;
    auto passive = started(true);
    EXPECT_EQ(passive->approve.get(), (AutoApprove::Status{true, "Turns off at 12:30", std::nullopt}));
    working(*passive);
    window.stored = "Its record is damaged";
    passive->checkApprove();
    EXPECT_EQ(passive->approve.get(),
              (AutoApprove::Status{true, "Couldn't put your settings back yet", "Its record is damaged"}));
    EXPECT_EQ(window.marks + window.turnOffs, 0);
    EXPECT_TRUE(noted.empty());
}

TEST_F(EngineApproveTest, AWindowEndingWithTheWorkMarksItOnceAndEndsOnceItStops)
{
    window.endsWithWork = true;
    auto engine = started();
    ticks(10);
    EXPECT_EQ(window.marks, 0) << "no work yet";
    EXPECT_EQ(engine->approve->endsLine, "Turns off when the next work finishes");

    working(*engine);
    ticks(5);
    EXPECT_EQ(window.marks, 1);
    EXPECT_EQ(engine->approve->endsLine, "Turns off when the work finishes") << "refreshed after marking";
    working(*engine);
    ticks(5);
    EXPECT_EQ(window.marks, 1) << "work already seen";
    EXPECT_EQ(window.turnOffs, 0) << "still at work";

    // Forgetting the sighting stands for the quiet minutes running out: the engine no longer holds
    // for work, and as the window has seen work, the next check ends it.
    engine->lastWork = std::nullopt;
    ticks(5);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});
    ticks(10);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, "The work finished, so Claude Code and Codex ask before acting again."}}));
}

// The end lies 30 s ahead and checks come at 10, 20 and 30 s. After 14 ticks (28 s) the window is
// still on, and the 15th tick lands on the end itself, which already counts as past. The agent's
// work goes on being a reason to stay awake.
TEST_F(EngineApproveTest, ATimedWindowEndsAtItsTimeWhileAgentsWork)
{
    window.endsAt = now() + 30s;
    auto engine = started();
    working(*engine);
    ticks(14);
    EXPECT_TRUE(engine->approve->on);
    ticks(1);
    EXPECT_FALSE(engine->approve->on) << "the first check at its end";
    EXPECT_TRUE(engine->workReason());
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, "Its time was up, so Claude Code and Codex ask before acting again."}}));
}

// The first check fails and sends the note. The two checks in the next ten ticks try again, which
// makes three calls, but send nothing. The try that works sends a different note, since the user
// was told of the trouble before.
TEST_F(EngineApproveTest, AFailedPutBackIsToldOnceAndTriedAgainSilentlyUntilItWorks)
{
    window.endsAt = now();
    window.putBackFails = true;
    auto engine = started();
    ticks(5);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_EQ(engine->approve.get(), (AutoApprove::Status{true, "Couldn't put your settings back yet",
                                                          "Couldn't write ~/.claude/settings.json"}));
    ticks(10);
    EXPECT_EQ(window.turnOffs, 3) << "every fifth tick";
    EXPECT_EQ(noted, (std::vector<Engine::Note>{{title, notPutBack}}));

    window.putBackFails = false;
    ticks(5);
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});
    EXPECT_EQ(noted.back(),
              (Engine::Note{title, "Your Claude Code and Codex settings are back, so Claude Code and Codex ask before "
                                   "acting again."}));
    EXPECT_EQ(noted.size(), 2u);
}

TEST_F(EngineApproveTest, WithoutANotifierTheNoteIsDroppedNotQueued)
{
    window.endsAt = now();
    // Calls start directly rather than started(), which would attach a listener. The window must
    // end all the same.
    auto engine = start(false);
    ticks(5);
    EXPECT_EQ(window.turnOffs, 1);
    EXPECT_FALSE(engine->approve->on);
    EXPECT_TRUE(engine->pendingNotes->empty());
}

// The engine with the real record in its temporary home, turned on through the confirmation's action.
struct EngineApproveRecordTest : EngineTest {
    // Declared before the engine, so the variable is already set aside when the engine starts.
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    std::vector<Engine::Note> noted;
    std::shared_ptr<Engine> engine = start(false);

    EngineApproveRecordTest()
    {
        writeText(AutoApprove::claudeSettingsFile(), theirs);
        engine->onNote = [this](const std::string& t, const std::string& body) { noted.push_back({t, body}); };
    }
    // The window's end moved to `at`, as if it had been turned on that much earlier.
    static void endsAt(Time at)
    {
        // A failed ASSERT in here leaves only this helper, not the test that called it.
        auto journal = AutoApprove::readJournal();
        ASSERT_TRUE(journal);
        journal->endsAt = at;
        ASSERT_TRUE(AutoApprove::save(*journal));
    }
    static bool putBack()
    {
        // Compared as parsed JSON, so a change of spacing does not count as a difference. The
        // Codex file must read as empty, since these tests put nothing into it.
        return Json::parse(readText(AutoApprove::claudeSettingsFile())) == Json::parse(theirs)
            && readText(AutoApprove::codexURL()).empty();
    }
    void working() const { engine->lastWork = Engine::AgentSighting{now(), "Codex"}; }
    void ticks(int count) { loop.advance(count * 2s); }

    static constexpr const char* theirs = R"({"permissions": {"defaultMode": "plan"}})";
};

TEST_F(EngineApproveRecordTest, WorkIsMarkedBeforeTheWindowIsAskedWhetherItEnds)
{
    ASSERT_EQ(engine->turnApproveOn(AutoApprove::Ends::work), on);
    EXPECT_EQ(engine->approve->endsLine, "Turns off when the next work finishes");
    working();
    ticks(5);
    EXPECT_EQ(AutoApprove::readJournal()->sawWork, true);
    EXPECT_EQ(engine->approve.get(), (AutoApprove::Status{true, "Turns off when the work finishes", std::nullopt}))
        << "seen in this check, so it does not end in it";
    engine->lastWork = std::nullopt;
    ticks(5);
    EXPECT_FALSE(AutoApprove::isOn());
    EXPECT_TRUE(putBack());

    // Work that first shows in the check at the day mark counts as work seen: its day is up.
    ASSERT_EQ(engine->turnApproveOn(AutoApprove::Ends::work), on);
    // Ten seconds are five ticks, so the next check falls right on the end and is also the first
    // to see the work. The note then says the time was up, which shows the work was marked before
    // the end was judged.
    endsAt(now() + 10s);
    working();
    ticks(5);
    EXPECT_FALSE(AutoApprove::isOn());
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, "The work finished, so Claude Code and Codex ask before acting again."},
                         {title, "Its time was up, so Claude Code and Codex ask before acting again."}}));
}

// The end at 25 s lies between the checks at 20 and 30 s. The window is therefore still on at 28
// s, three seconds past its end, and goes off with the 15th tick.
TEST_F(EngineApproveRecordTest, ATimedWindowEndsAtTheFirstCheckFromItsEnd)
{
    ASSERT_EQ(engine->turnApproveOn(AutoApprove::Ends::time), on);
    endsAt(now() + 25s);
    ticks(14);
    EXPECT_TRUE(engine->approve->on);
    ticks(1);
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{});
    EXPECT_TRUE(putBack());
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, "Its time was up, so Claude Code and Codex ask before acting again."}}));
}

TEST_F(EngineApproveRecordTest, AFailingPutBackIsToldOnceAndTriedAgainEveryCheckUntilItWorks)
{
    ASSERT_EQ(engine->turnApproveOn(AutoApprove::Ends::time), on);
    endsAt(now());
    // A directory in the file's place makes the reading fail. The file has to go first, because
    // create_directory does not replace one.
    std::filesystem::remove(AutoApprove::claudeSettingsFile());
    std::filesystem::create_directory(AutoApprove::claudeSettingsFile());
    ticks(5);
    const std::string unreadable =
        "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened).";
    EXPECT_EQ(engine->approve.get(), (AutoApprove::Status{true, "Couldn't put your settings back yet", unreadable}));
    ticks(15);
    EXPECT_TRUE(engine->approve->on);
    EXPECT_EQ(noted, (std::vector<Engine::Note>{{title, notPutBack}}));

    std::filesystem::remove(AutoApprove::claudeSettingsFile());
    ticks(5);
    EXPECT_EQ(engine->approve.get(), AutoApprove::Status{}) << "tried again at the next check";
    EXPECT_EQ(noted, (std::vector<Engine::Note>{
                         {title, notPutBack},
                         {title, "Your Claude Code and Codex settings are back, so Claude Code and Codex ask "
                                 "before acting again."}}));
}

// At quit, a window that would end by itself ends; one that could not be put back keeps the heartbeat, so the
// watchdog tries again. A manual one stays on.
struct EngineApproveQuitTest : EngineMachineTest {
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
};

// The manual case shows that the heartbeat stays for a failed put-back and not simply for a window
// still on: that window stays on too, yet its heartbeat goes.
TEST_F(EngineApproveQuitTest, AWindowThatEndsByItselfEndsAndAFailureKeepsTheHeartbeat)
{
    struct Case {
        AutoApprove::Ends ends;
        bool putBackFails;
        bool onAfter;
    };
    for (const Case& c : {Case{AutoApprove::Ends::work, false, false}, Case{AutoApprove::Ends::time, false, false},
                          Case{AutoApprove::Ends::time, true, true}, Case{AutoApprove::Ends::manual, false, true}}) {
        const std::string name = std::string(storedWord(c.ends)) + (c.putBackFails ? ", failing" : "");
        auto engine = active();
        ticks(1);
        ASSERT_EQ(engine->turnApproveOn(c.ends), on) << name;
        if (c.putBackFails) {
            std::filesystem::remove(AutoApprove::codexURL());
            std::filesystem::create_directory(AutoApprove::codexURL());
        }
        engine->shutdown();
        EXPECT_EQ(AutoApprove::isOn(), c.onAfter) << name;
        EXPECT_EQ(StateFiles::exists(Heartbeat::file()), c.putBackFails) << name;
        if (c.putBackFails) {
            EXPECT_EQ(AutoApprove::readJournal()->problem, "Couldn't read ~/.codex/config.toml to put it back.");
        }
        // Clears up for the next case, in this order: while the directory stands in the file's
        // place the put-back fails, so it goes before turnOff. The failing and the manual case
        // still have their window on here.
        std::filesystem::remove_all(AutoApprove::codexURL());
        AutoApprove::turnOff();
        StateFiles::remove(Heartbeat::file());
    }
}

} // namespace
} // namespace quorvello
