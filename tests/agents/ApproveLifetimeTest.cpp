/*
 * Saves records of different kinds and asks expiry, status, markWork and endUnwatched what follows
 * from them. The record file is the state they share: a case writes it, calls the function and
 * looks at the answer or at the file afterwards. The fixture sets the clock, time zone and locale,
 * so ends and shown times come out the same on any machine. The last test goes through turnOn
 * instead and also watches the settings files of both agents.
 */
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"

#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "support/Failure.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

// How long "Approve everything" lasts and how it shows, read from records in a temporary home.
namespace quorvello {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using AutoApprove::Ends;
using AutoApprove::Journal;
using AutoApprove::Status;
using AutoApprove::Unwatched;

// Texts expected word for word. `damaged` and `stored` appear as the problem, while `notBack`
// takes the place of the line that tells the end.
const std::string damaged = "Its record is damaged";
const std::string notBack = "Couldn't put your settings back yet";
const std::string stored = "~/.claude/settings.json still says bypassPermissions.";

// A record as turning on leaves it, with what the case changes.
Journal record(std::optional<Ends> ends, std::optional<Time> endsAt, std::optional<bool> sawWork = std::nullopt,
               std::optional<std::string> problem = std::nullopt)
{
    // An argument left out stays without a value in the record. For sawWork that differs from
    // false in the file, though the cases below expect both to behave alike.
    Journal journal;
    journal.ends = ends;
    journal.endsAt = endsAt;
    journal.sawWork = sawWork;
    journal.problem = std::move(problem);
    return journal;
}

// A locale of its own in a temporary folder, found through LOCPATH, that writes times on a 12-hour clock.
class TwelveHourLocale {
public:
    TwelveHourLocale()
    {
        writeText(dir_ / "source", R"(LC_TIME
abday "Sun";"Mon";"Tue";"Wed";"Thu";"Fri";"Sat"
day "Sunday";"Monday";"Tuesday";"Wednesday";"Thursday";"Friday";"Saturday"
abmon "Jan";"Feb";"Mar";"Apr";"May";"Jun";"Jul";"Aug";"Sep";"Oct";"Nov";"Dec"
mon "January";"February";"March";"April";"May";"June";"July";"August";"September";"October";"November";"December"
d_t_fmt "%a %d %b %Y %r %Z"
d_fmt "%m/%d/%Y"
t_fmt "%r"
am_pm "AM";"PM"
t_fmt_ampm "%I:%M:%S %p"
END LC_TIME
)");
        // The source defines LC_TIME alone, so localedef warns about the other categories; -c
        // makes it write its output in spite of warnings.
        const auto made = runProgram({"/usr/bin/localedef", "-c", "-i", (dir_ / "source").string(),
                                      (dir_ / "twelve").string()});
        // Success is judged by the compiled file and not by the exit status, which is also nonzero
        // when there were only warnings.
        if (!fs::exists(dir_ / "twelve" / "LC_TIME"))
            ADD_FAILURE() << "localedef: " << made.err;
    }
    // Makes it the user's locale for its lifetime.
    struct InUse {
        // Both variables are needed: LOCPATH names the folder to search, and LC_ALL names the
        // locale `twelve` inside it.
        ScopedEnv path;
        ScopedEnv all{"LC_ALL", "twelve"};
    };
    // The caller must keep the result in a variable; as a temporary it would be gone at the end of
    // the statement, before a time is written.
    InUse use() const { return {ScopedEnv("LOCPATH", dir_.path().string())}; }

private:
    TempDir dir_;
};

// The order of the members matters. `host` is given a pointer to `clock`, so `clock` has to be
// declared before it, to be built first and destroyed last.
class ApproveLifetime : public ::testing::Test {
protected:
    static void write(const std::string& text) { writeText(AutoApprove::journalFile(), text); }
    // The record as it is on disk now.
    static std::string onDisk() { return readText(AutoApprove::journalFile()); }
    Time at(std::chrono::seconds offset) const { return clock.now() + offset; }

    TempHome home;
    // Without this, a CODEX_HOME in the shell that runs the tests could lead codexURL() to a
    // config outside the temporary home.
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    // In a POSIX zone the sign counts west of Greenwich, so "UTC-2" is two hours ahead of UTC:
    // 12:00Z is 14:00 here.
    ScopedEnv zone{"TZ", "UTC-2"};
    ScopedEnv locale{"LC_ALL", "C"};
    VirtualLoop clock{*IsoTime::parse("2025-03-01T12:00:00Z")};
    ScopedHost host{{.clock = &clock}};
};

TEST_F(ApproveLifetime, WhyTheWindowEndsNow)
{
    struct Case {
        const char* name;
        Journal journal;
        bool holdingForWork;
        std::optional<std::string> reason;
    };
    const Time now = clock.now();
    // The rows set the order of the rules. A problem gives "retry" whatever the end, even for
    // manual. An end counts as reached when `now` equals it: at now + 1s the window goes on, at
    // now it is over. Work that was seen and is no longer held for ends the window early, but at
    // the day mark the time is the reason given, going on or not. Work not yet seen does not end
    // it before the mark.
    const Case cases[] = {
        {"time, before its end", record(Ends::time, now + 1s), false, std::nullopt},
        {"time, exactly at its end", record(Ends::time, now), true, "Its time was up"},
        {"time, after its end", record(Ends::time, now - 1h), false, "Its time was up"},
        {"time without an end", record(Ends::time, std::nullopt), false, std::nullopt},
        {"work not seen, within the day", record(Ends::work, now + 1s), false, std::nullopt},
        {"work not seen, at the day mark", record(Ends::work, now), true, "No work started for a day"},
        {"work seen and going on", record(Ends::work, now + 1s, true), true, std::nullopt},
        {"work seen and done", record(Ends::work, now + 1s, true), false, "The work finished"},
        {"work seen and going on at the day mark", record(Ends::work, now, true), true, "Its time was up"},
        {"work seen and done at the day mark", record(Ends::work, now, true), false, "Its time was up"},
        {"work seen false", record(Ends::work, now + 1s, false), false, std::nullopt},
        {"manual, even with an end written in", record(Ends::manual, now - 1h), false, std::nullopt},
        {"no end", record(std::nullopt, now - 1h, true), false, std::nullopt},
        {"a problem, ending with the work", record(Ends::work, now + 1h, std::nullopt, stored), true, "retry"},
        {"a problem, at a time", record(Ends::time, now + 1h, std::nullopt, stored), true, "retry"},
        {"a problem, manual", record(Ends::manual, std::nullopt, std::nullopt, stored), false, "retry"},
    };
    for (const auto& c : cases) {
        // Saving replaces the record of the row before, so the rows need no cleaning up in
        // between.
        ASSERT_TRUE(AutoApprove::save(c.journal));
        EXPECT_EQ(AutoApprove::expiry(c.holdingForWork, now), c.reason) << c.name;
    }
    // Even 1000 hours on, a record that does not read gives no reason to end. The second text
    // fails by its unknown end alone.
    for (const char* unreadable : {"{", R"({"claudeTouched": true, "codexTouched": true, "ends": "soon"})"}) {
        write(unreadable);
        EXPECT_EQ(AutoApprove::expiry(false, now + 1000h), std::nullopt) << unreadable;
    }
    fs::remove(AutoApprove::journalFile());
    EXPECT_EQ(AutoApprove::expiry(false, now), std::nullopt);
}

TEST_F(ApproveLifetime, TheStatusShowsTheLineAndTheProblemOnlyWhileOn)
{
    struct Case {
        const char* name;
        std::optional<Journal> journal;   // nothing: the record cannot be read
        Status status;                    // in the C locale
        std::optional<std::string> twelveHourLine;
    };
    // Shown in the zone above, 15:45:59Z becomes 17:45, or 5:45 PM: the seconds are cut off and
    // not rounded up to 46.
    const Time afternoon = *IsoTime::parse("2025-03-01T15:45:59Z");
    // A problem hides the line about the end and puts `notBack` there. A time without an end and a
    // damaged record show no line at all.
    const Case cases[] = {
        {"work, none seen yet", record(Ends::work, at(86'400s)),
         {true, "Turns off when the next work finishes", std::nullopt}, {}},
        {"work seen", record(Ends::work, at(86'400s), true), {true, "Turns off when the work finishes", std::nullopt},
         {}},
        {"at a time, in the local zone", record(Ends::time, afternoon), {true, "Turns off at 17:45", std::nullopt},
         "Turns off at 5:45 PM"},
        {"at a time without an end", record(Ends::time, std::nullopt), {true, std::nullopt, std::nullopt}, {}},
        {"manual", record(Ends::manual, std::nullopt), {true, "Stays on until you turn it off", std::nullopt}, {}},
        {"no end", record(std::nullopt, std::nullopt), {true, "Stays on until you turn it off", std::nullopt}, {}},
        {"a problem, whatever the end", record(Ends::time, afternoon, true, stored), {true, notBack, stored}, {}},
        {"a damaged record", std::nullopt, {true, std::nullopt, damaged}, {}},
    };
    // Built once for the whole loop, because making it runs localedef. It must outlive each
    // `inUse`, which points into its folder.
    const TwelveHourLocale twelveHour;
    for (const auto& c : cases) {
        // A row without a journal writes a text that lacks codexTouched, so it does not read as a
        // record.
        if (c.journal)
            ASSERT_TRUE(AutoApprove::save(*c.journal));
        else
            write(R"({"claudeTouched": true})");
        EXPECT_EQ(AutoApprove::status(), c.status) << c.name;
        EXPECT_EQ(AutoApprove::endsLine(), c.status.endsLine) << c.name;
        EXPECT_EQ(AutoApprove::problem(), c.status.problem) << c.name;
        // Made after the checks in the C locale and gone at the end of the loop body, so the next
        // row starts in the C locale again. Rows without a 12-hour text expect the same line in
        // both.
        const auto inUse = twelveHour.use();
        EXPECT_EQ(AutoApprove::endsLine(), c.twelveHourLine ? c.twelveHourLine : c.status.endsLine) << c.name;
    }
    fs::remove(AutoApprove::journalFile());
    EXPECT_EQ(AutoApprove::status(), Status{});
    EXPECT_EQ(AutoApprove::problem(), std::nullopt);
}

TEST_F(ApproveLifetime, WorkIsMarkedOnlyForAWindowThatEndsWithItAndHasNoProblem)
{
    struct Case {
        const char* name;
        std::function<void()> write;
        bool marks;
    };
    // The returned function holds a copy of the journal, as the parameter is gone long before the
    // row is run.
    const auto saved = [](Journal journal) { return [journal] { AutoApprove::save(journal); }; };
    const Case cases[] = {
        {"work, none seen yet", saved(record(Ends::work, at(86'400s))), true},
        {"work seen false", saved(record(Ends::work, at(86'400s), false)), true},
        {"work seen already", saved(record(Ends::work, at(86'400s), true)), false},
        {"work with a problem", saved(record(Ends::work, at(86'400s), std::nullopt, stored)), false},
        {"at a time", saved(record(Ends::time, at(3600s))), false},
        {"manual", saved(record(Ends::manual, std::nullopt)), false},
        {"a damaged record", [] { write(R"({"ends": "work", "codexTouched": true})"); }, false},
    };
    for (const auto& c : cases) {
        c.write();
        // Compared as text, so writing the same record again in another form would count as a
        // change too.
        const std::string before = onDisk();
        AutoApprove::markWork();
        if (!c.marks) {
            EXPECT_EQ(onDisk(), before) << c.name;
            continue;
        }
        // The expected record is the one from before with a single field changed, so a mark that
        // lost another field would fail.
        auto marked = Journal::fromJson(Json::parse(before));
        marked->sawWork = true;
        EXPECT_EQ(AutoApprove::readJournal(), marked) << c.name;
    }
    fs::remove(AutoApprove::journalFile());
    AutoApprove::markWork();
    EXPECT_FALSE(AutoApprove::isOn()) << "marking work never makes a record";
}

TEST_F(ApproveLifetime, OnlyAWindowThatEndsByItselfIsEndedUnwatched)
{
    const std::string theirs = R"({"model": "opus"})";
    writeText(AutoApprove::claudeSettingsFile(), theirs);
    writeText(AutoApprove::codexURL(), "model = \"o3\"\n");
    // Claude Code's file is compared as parsed JSON, Codex's byte for byte.
    const auto putBack = [&] {
        return Json::parse(readText(AutoApprove::claudeSettingsFile())) == Json::parse(theirs)
            && readText(AutoApprove::codexURL()) == "model = \"o3\"\n";
    };

    EXPECT_EQ(AutoApprove::endUnwatched(), Unwatched::kept) << "off";
    // The clock has not moved and no work was seen, so neither window is over yet: endUnwatched
    // does not wait for the end that expiry looks for.
    for (const Ends ends : {Ends::work, Ends::time}) {
        AutoApprove::turnOn(ends);
        EXPECT_EQ(AutoApprove::endUnwatched(), Unwatched::ended);
        EXPECT_FALSE(AutoApprove::isOn());
        EXPECT_TRUE(putBack());
    }

    AutoApprove::turnOn(Ends::manual);
    EXPECT_EQ(AutoApprove::endUnwatched(), Unwatched::kept);
    EXPECT_TRUE(AutoApprove::isOn());
    EXPECT_FALSE(putBack());
    // Needed before the next turnOn, which would change nothing while this one is still on.
    AutoApprove::turnOff();

    AutoApprove::turnOn(Ends::work);
    const Json ours = Json::parse(readText(AutoApprove::claudeSettingsFile()));
    // Kept in memory while a damaged text stands in the file, then saved again so that the last
    // part starts from a record that reads.
    auto journal = AutoApprove::readJournal();
    write(R"({"ends": "work"})");
    EXPECT_EQ(AutoApprove::endUnwatched(), Unwatched::kept) << "a damaged record";
    EXPECT_EQ(Json::parse(readText(AutoApprove::claudeSettingsFile())), ours);
    AutoApprove::save(*journal);

    // Claude Code's settings cannot be read back: a folder stands where the file was.
    fs::remove(AutoApprove::claudeSettingsFile());
    // A folder cannot be read as a file even by root, whom permission bits would not stop.
    fs::create_directory(AutoApprove::claudeSettingsFile());
    EXPECT_EQ(AutoApprove::endUnwatched(), Unwatched::failed);
    // After a failure the record stays, now with the reason in it, so that a later attempt has
    // something to work from.
    journal = AutoApprove::readJournal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->problem,
              "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened).");
    EXPECT_EQ(readText(AutoApprove::codexURL()), "model = \"o3\"\n") << "Codex is put back all the same";
}

} // namespace
} // namespace quorvello
