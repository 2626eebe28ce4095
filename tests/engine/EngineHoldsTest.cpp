/*
 * Follows holds through their life: made by addHold, dropped when their time or process ends,
 * released by ID or by client, and carried across restarts in runtime.json. It also covers
 * stayAwake and sleepNow, which change the mode along with the holds. Time is virtual, but
 * processes, boot time and state files are real, so tests use child processes and their own pid. A
 * change to the holds reaches the file at the loop's next turn, which is why the file is mostly
 * read through runtimeText().
 */
#include "engine/EngineTest.h"

#include "platform/Procs.h"
#include "platform/StateFiles.h"
#include "support/ChildProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::EngineMachineTest;
using testing::readText;
using testing::withMode;
using testing::writeText;

using namespace std::chrono_literals;

using Announcement = std::pair<std::string, std::string>;

StateFiles::Path runtimeFile()
{
    return StateFiles::file("runtime.json");
}

struct EngineHoldsTest : EngineMachineTest {
    std::vector<Announcement> announced;

    // A hold tied to a process counts only when it was made since the machine booted: virtual time starts later.
    EngineHoldsTest()
    {
        // The extra hour leaves room for creation times that are after boot and yet in the past,
        // such as the boot time plus one second used below.
        if (const Time boot = Hold::bootTime(); now() <= boot)
            loop.advance(boot - now() + 1h);
    }

    // An active engine in these settings whose announcements are heard.
    std::shared_ptr<Engine> heard(const Config& config)
    {
        auto engine = active(config);
        // The callback writes into the fixture through this, so the engine must not announce
        // anything after the fixture is gone. The tests keep their engines in local variables,
        // which end first.
        engine->onAnnounce = [this](const std::string& title, const std::string& detail) {
            announced.emplace_back(title, detail);
        };
        return engine;
    }
    // runtime.json once the loop has turned: it is written at the next turn after a change.
    std::string runtimeText()
    {
        loop.runReady();
        return readText(runtimeFile());
    }
    // The name runtime.json is set aside under now.
    std::string brokenName() const
    {
        // The time is cut to whole seconds, so two files set aside within one second would get the
        // same name. Tests call this without moving the clock between the engine's start and the
        // check.
        return "runtime.broken-" + std::to_string(static_cast<long long>(unixSeconds(now()))) + ".json";
    }
    // A hold as another process wrote it.
    static Json stored(const std::string& id, Time created)
    {
        // Holds just the three fields a stored hold cannot do without. Tests add until, pid or
        // pidStart to make it end or to tie it to a process.
        return {{"id", id}, {"reason", "Stored " + id}, {"created", IsoTime::format(created)}};
    }
};

// Below 90 minutes the text gives whole minutes, cut and not rounded: 89.9 becomes 89. From 90 on
// it gives hours, with a half where needed: 150 / 60 is 2.5, while 120 reads "2 hours" without a
// decimal.
TEST_F(EngineHoldsTest, ANewHoldIsAnnouncedWithItsDuration)
{
    struct Case {
        std::optional<double> minutes;
        const char* detail;
    };
    const Case cases[] = {
        {std::nullopt, "Staying awake"},      {45, "Staying awake for 45 min"},
        {89.9, "Staying awake for 89 min"},  {90, "Staying awake for 1.5 hours"},
        {120, "Staying awake for 2 hours"},  {150, "Staying awake for 2.5 hours"},
    };
    auto engine = heard(withMode(Mode::off));
    for (const auto& c : cases) {
        const Hold hold = engine->addHold("Build", c.minutes, std::nullopt, 4242);
        EXPECT_EQ(announced.back(), (Announcement{"Build", c.detail}));
        EXPECT_TRUE(std::regex_match(hold.id, std::regex("[0-9a-f]{8}"))) << hold.id;
        EXPECT_EQ(hold.created, now());
        EXPECT_EQ(hold.owner, 4242);
        EXPECT_EQ(hold.until.has_value(), c.minutes.has_value());
        if (c.minutes) {
            // A fractional length such as 89.9 min is 5,394 s only up to floating-point rounding,
            // hence a tolerance of a millisecond.
            EXPECT_NEAR(secondsBetween(now(), *hold.until), *c.minutes * 60, 1e-3);
        }
        EXPECT_EQ(engine->holds->back(), hold) << "the newest is last";
    }
    EXPECT_TRUE(engine->holding.get());
    EXPECT_TRUE(sleepDisabled());
}

// addHold still returns the hold it made, even when the engine drops it at once, so a caller
// cannot take a returned hold as proof that the Mac is kept awake.
TEST_F(EngineHoldsTest, AHoldThatCannotLastIsGoneAtOnce)
{
    ChildProcess child;
    const pid_t gone = child.pid();
    child.kill();
    auto engine = active(withMode(Mode::off));
    const Hold ofAGoneProcess = engine->addHold("Gone", std::nullopt, gone, std::nullopt);
    EXPECT_EQ(ofAGoneProcess.pid, gone);
    // A process that has ended has no start time to record, so the pid is kept without one.
    EXPECT_EQ(ofAGoneProcess.pidStart, std::nullopt);
    // Minus five minutes puts the end in the past.
    engine->addHold("Past", -5, std::nullopt, std::nullopt);
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_FALSE(engine->holding.get());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(runtimeText(), R"({"holds":[]})");
}

TEST_F(EngineHoldsTest, AHoldBoundToAProcessEndsWhenItIsKilled)
{
    ChildProcess child;
    auto engine = active(withMode(Mode::off));
    const Hold hold = engine->addHold("Agent run", std::nullopt, child.pid(), 4242);
    // The start time is stored beside the pid because the system reuses pids: a later process with
    // the same number has another start time and does not keep the hold alive.
    EXPECT_EQ(hold.pidStart, Procs::startTime(child.pid()));
    ticks(3);
    EXPECT_EQ(engine->holds.get(), std::vector<Hold>{hold});
    EXPECT_TRUE(sleepDisabled());

    child.kill();
    // One tick is enough for the engine to notice the death, drop the hold and allow sleep again.
    ticks(1);
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_FALSE(engine->holding.get());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(runtimeText(), R"({"holds":[]})");
}

TEST_F(EngineHoldsTest, HoldsSurviveARestartInRuntimeJson)
{
    auto engine = active(withMode(Mode::off));
    // Tied to the test's own process, which is sure to be alive when the second engine checks the
    // pid.
    const Hold timed = engine->addHold("Timed", 30, ::getpid(), 4242);
    const Hold open = engine->addHold("Open", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(runtimeText(), JsonText::compact({{"holds", {timed.toJson(), open.toJson()}}}));
    // Neither reason contains a space, so a space found here could come only from formatting.
    EXPECT_EQ(runtimeText().find_first_of(" \n"), std::string::npos) << "compact";
    // The first engine is shut down and destroyed before the next starts, so the two never share
    // the file.
    engine->shutdown();
    engine.reset();

    engine = start(false);
    EXPECT_EQ(engine->holds.get(), (std::vector<Hold>{timed, open}));
}

// Of six stored holds two return. a1 names a running process and needs no pidStart; f6 ends in an
// hour. b2 ran out a second ago, c3 is older than the boot, d4 names a dead process, and e5 has a
// start time that does not match.
TEST_F(EngineHoldsTest, OnlyTheLiveHoldsOfRuntimeJsonComeBack)
{
    ChildProcess child;
    const pid_t gone = child.pid();
    child.kill();
    const auto own = static_cast<std::int32_t>(::getpid());
    const Time sinceBoot = Hold::bootTime() + 1s;

    Json live = stored("a1", sinceBoot);
    live["pid"] = own;
    Json ended = stored("b2", now() - 2h);
    ended["until"] = IsoTime::format(now() - 1s);
    // The pid is that of a running process, yet the hold is dropped: pids start afresh at boot, so
    // a number from before it says nothing about who has it now.
    Json beforeBoot = stored("c3", Hold::bootTime() - 1s);
    beforeBoot["pid"] = own;
    Json ofAGoneProcess = stored("d4", sinceBoot);
    ofAGoneProcess["pid"] = gone;
    Json reused = stored("e5", sinceBoot);
    reused["pid"] = own;
    reused["pidStart"] = 1;
    Json untilLater = stored("f6", now());
    untilLater["until"] = IsoTime::format(now() + 1h);
    const std::string text =
        JsonText::compact({{"holds", {live, ended, beforeBoot, ofAGoneProcess, reused, untilLater}}});
    writeText(runtimeFile(), text);

    auto engine = start(false);
    EXPECT_EQ(engine->holds.get(), (std::vector<Hold>{*Hold::fromJson(live), *Hold::fromJson(untilLater)}));
    EXPECT_EQ(runtimeText(), text) << "written again only with the next change";
}

// The file is taken whole or not at all. In the last two texts a valid hold stands beside one with
// no creation time or with a numeric ID, and the valid one is not restored either.
TEST_F(EngineHoldsTest, AMalformedRuntimeJsonRestoresNothingAndIsSetAside)
{
    const Json good = stored("a1", now());
    const std::vector<std::string> texts = {
        "not json",
        "[]",
        "{}",
        JsonText::compact({{"holds", good}}),
        JsonText::compact({{"holds", {good, {{"id", "b2"}, {"reason", "No creation"}}}}}),
        JsonText::compact({{"holds", {good, {{"id", 7}, {"reason", "r"}, {"created", IsoTime::format(now())}}}}}),
    };
    for (const auto& text : texts) {
        // Gives each round a new second and so a new name to be kept under. Otherwise the file
        // from the round before would already be in the way.
        loop.advance(1s);
        writeText(runtimeFile(), text);
        auto engine = start(false);
        EXPECT_TRUE(engine->holds->empty()) << text;
        const std::string keptAs = brokenName();
        EXPECT_EQ(readText(StateFiles::file(keptAs)), text);
        const Engine::Note told{"Holds couldn't be read",
                                "Quorvello started without them. The file was kept as " + keptAs + "."};
        EXPECT_EQ(engine->pendingNotes.get(), std::vector<Engine::Note>{told});
        engine->addHold("New", std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(Json::parse(runtimeText())["holds"].size(), 1u) << "written anew with the next change";
        engine->shutdown();
    }
}

TEST_F(EngineHoldsTest, ARuntimeJsonThatCannotBeReadIsMovedAside)
{
    loop.advance(1s);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. An
    // engine that opened it like an ordinary file would hang at start.
    ASSERT_EQ(::mkfifo(runtimeFile().c_str(), 0600), 0);
    auto engine = start(false);
    EXPECT_TRUE(std::filesystem::is_fifo(StateFiles::file(brokenName())));
    EXPECT_FALSE(std::filesystem::exists(runtimeFile()));
    EXPECT_EQ(engine->pendingNotes->size(), 1u);
}

// With the name already taken, the engine overwrites neither file. It gives up saving holds
// instead, and that lasts through shutdown as well as the next change.
TEST_F(EngineHoldsTest, ARuntimeJsonThatCannotBeKeptIsNeverOverwritten)
{
    loop.advance(1s);
    // Worked out before the engine starts, in the same virtual second, so that the name is
    // occupied when the engine wants it.
    const std::string keptAs = brokenName();
    writeText(StateFiles::file(keptAs), "an earlier one");
    writeText(runtimeFile(), "not json");
    auto engine = active(withMode(Mode::off));
    EXPECT_EQ(engine->pendingNotes->size(), 1u);
    engine->addHold("Build", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(engine->holding.get()) << "the hold works, in memory";
    EXPECT_EQ(runtimeText(), "not json");
    engine->shutdown();
    EXPECT_EQ(readText(runtimeFile()), "not json");
    EXPECT_EQ(readText(StateFiles::file(keptAs)), "an earlier one");
}

// A hold belongs to a client if the client made it, by owner, or if it is tied to the client's
// process, by pid. An ID narrows the release but does not widen it: another owner's ID releases
// nothing.
TEST_F(EngineHoldsTest, AClientReleasesItsOwnHolds)
{
    ChildProcess client;
    // A real child is needed, since a hold tied to a pid that is not running would vanish at once.
    // The owner + 1 below is just a number, because owners are not checked for being alive.
    const auto owner = static_cast<std::int32_t>(client.pid());
    auto engine = active(withMode(Mode::off));
    const Hold made = engine->addHold("Made for it", std::nullopt, std::nullopt, owner);
    const Hold tied = engine->addHold("Tied to it", std::nullopt, owner, std::nullopt);
    const Hold other = engine->addHold("Someone else's", std::nullopt, std::nullopt, owner + 1);
    const Hold again = engine->addHold("Made for it again", std::nullopt, std::nullopt, owner);

    EXPECT_EQ(engine->releaseHolds(owner, tied.id), 1);
    EXPECT_EQ(engine->holds.get(), (std::vector<Hold>{made, other, again}));
    EXPECT_EQ(engine->releaseHolds(owner, other.id), 0) << "not that client's";
    EXPECT_EQ(engine->releaseHolds(owner, std::nullopt), 2);
    EXPECT_EQ(engine->holds.get(), std::vector<Hold>{other});
    EXPECT_EQ(runtimeText(), JsonText::compact({{"holds", {other.toJson()}}}));

    std::filesystem::remove(runtimeFile());
    EXPECT_EQ(engine->releaseHold("unknown"), 0);
    EXPECT_FALSE(std::filesystem::exists(runtimeFile())) << "nothing changed, nothing written";
    // Without an ID, releaseHold ends holds whoever owns them, unlike releaseHolds, which stays
    // with one client.
    EXPECT_EQ(engine->releaseHold(std::nullopt), 1);
    EXPECT_FALSE(sleepDisabled());
}

TEST_F(EngineHoldsTest, AReleaseCountsOnlyTheHoldsItMatched)
{
    auto engine = active(withMode(Mode::off));
    const Hold lasting = engine->addHold("Lasting", std::nullopt, std::nullopt, 500);
    engine->addHold("Short", 1.0, std::nullopt, 500);
    // At 61.5 s the one-minute hold is over. A count taken from how much the list shrank could
    // include it and report 1 for an unknown ID.
    loop.advance(std::chrono::milliseconds(61500));

    // The short hold ran out on the way; releasing nobody's hold must not count it.
    EXPECT_EQ(engine->releaseHolds(500, "unknown"), 0);
    EXPECT_EQ(engine->releaseHold("unknown"), 0);
    EXPECT_EQ(engine->holds.get(), std::vector<Hold>{lasting});
}

TEST_F(EngineHoldsTest, StayAwakeSwitchesToAlwaysForATimeOrUntilTurnedOff)
{
    auto engine = heard(withMode(Mode::auto_));
    engine->stayAwake(30);
    EXPECT_EQ(engine->config->mode, Mode::on);
    EXPECT_EQ(engine->config->alwaysUntil, unixSeconds(now() + 30min));
    EXPECT_EQ(engine->config->modeBeforeAlways, Mode::auto_);
    EXPECT_EQ(Config::decode(readText(StateFiles::file("config.json"))), engine->config.get()) << "saved";
    EXPECT_EQ(announced.back(), (Announcement{"Awake for 30 min", "Keeps working with the lid closed"}));
    EXPECT_TRUE(sleepDisabled());

    engine->stayAwake(std::nullopt);
    EXPECT_EQ(engine->config->alwaysUntil, std::nullopt);
    // Always is already on at the second call. Remembering the current mode again would store
    // Always itself, and there would be no earlier mode to return to.
    EXPECT_EQ(engine->config->modeBeforeAlways, Mode::auto_) << "the remembered mode stays";
    EXPECT_EQ(announced.back(), (Announcement{"Always awake", "Keeps working with the lid closed"}));

    struct Case {
        Time until;
        int minutes;
        const char* title;
    };
    // An end time becomes whole minutes, rounded to the nearest and kept between 1 and 10,080,
    // which is seven days. So 20 s and a past time both give 1, 90 min 29 s gives 90, and 120 min
    // 30 s gives 121. The title is coarser: 121 min reads "2 hours".
    const Case untils[] = {
        {now() + 20s, 1, "Awake for 1 min"},
        {now() - 1h, 1, "Awake for 1 min"},
        {now() + 90min + 29s, 90, "Awake for 1.5 hours"},
        {now() + 120min + 30s, 121, "Awake for 2 hours"},
        {now() + 30 * 24h, 10080, "Awake for 168 hours"},
    };
    for (const auto& c : untils) {
        engine->stayAwake(c.until);
        // The stored end is reckoned from the rounded minutes, so it can differ from the time
        // asked for.
        EXPECT_EQ(engine->config->alwaysUntil, unixSeconds(now() + c.minutes * 1min)) << c.title;
        EXPECT_EQ(announced.back().first, c.title);
    }
}

TEST_F(EngineHoldsTest, SleepNowEndsEveryHoldAndAlwaysAndPutsTheMacToSleep)
{
    auto engine = active(withMode(Mode::off));
    engine->addHold("Build", std::nullopt, std::nullopt, std::nullopt);
    engine->stayAwake(45);
    ASSERT_TRUE(sleepDisabled());

    engine->sleepNow();
    EXPECT_TRUE(engine->holds->empty());
    EXPECT_EQ(runtimeText(), R"({"holds":[]})");
    // Comparing the whole config shows that alwaysUntil and the remembered mode are cleared too,
    // not just that the mode is off again.
    EXPECT_EQ(engine->config.get(), withMode(Mode::off)) << "back to the mode before Always";
    EXPECT_TRUE(engine->snoozed.get());
    EXPECT_FALSE(engine->holding.get());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_TRUE(asleep());
}

// A passive engine still decides, so holding turns true in memory, but it leaves the sleep setting
// alone and sleepNow does not put the Mac to sleep.
TEST_F(EngineHoldsTest, APassiveEngineKeepsItsHoldsToItself)
{
    auto engine = start(true);
    engine->setupReady = true;
    engine->addHold("Build", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(engine->holding.get());
    engine->sleepNow();
    EXPECT_FALSE(std::filesystem::exists(runtimeFile()));
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(asleep());
}

} // namespace
} // namespace quorvello
