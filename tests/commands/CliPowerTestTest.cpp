// The `power test` verb's wait on virtual time, against a scripted app: the start, then a power report every five
// seconds until the test is done, failed or out of time.
#include "commands/CliDispatch.h"
#include "core/VirtualLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// Doubles as a marker: ScriptedApp compares a report with this value to decide whether virtual
// time must pass, so a script that wants a silent app has to use exactly this reply.
const Json noAnswer = {{"ok", false}, {"error", "Quorvello isn't responding"}};

// The app as the tool sees it: the start's reply, then the power reports in turn (the last one again once they run
// out). A report given as `noAnswer` also costs the request's whole time-out.
struct ScriptedApp {
    Json started = {{"ok", true}, {"started", true}, {"about_seconds", 210}};
    std::deque<Json> reports;
    VirtualLoop loop;
    // Members are initialised in declaration order, so `loop` must stay above `start`, which reads
    // its clock.
    Time start = loop.now();
    struct Request {
        std::string cmd;
        Json args;
        std::chrono::seconds timeout;
        double at;   // seconds after the start
    };
    std::vector<Request> sent;

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Prefixes the words with `quorvello power test` and runs the command on this app's loop. A
    // script should be used for one run, since reports are consumed and the clock is not set back.
    Run run(std::vector<std::string> words)
    {
        words.insert(words.begin(), {"quorvello", "power", "test"});
        std::istringstream in;
        std::ostringstream out, err;
        CLI::Terminal terminal{in, out, err};
        const CLI::Sender send = [&](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            // The time is noted before an unanswered request moves the clock, so `at` is when the
            // request went out, not when it was given up.
            sent.push_back({cmd, args, timeout, secondsBetween(start, loop.now())});
            // The start has its own reply and uses up none of the scripted reports.
            if (cmd == "power_test")
                return started;
            // Copied because the pop below destroys the original. `reports` must hold at least one
            // entry, as front() on an empty deque is undefined; the last one is never removed, so
            // a wait can go on for as long as its limit allows.
            const Json report = reports.front();
            if (reports.size() > 1)
                reports.pop_front();
            if (report == noAnswer)
                loop.advance(timeout);
            return report;
        };
        // An attempt yields no reply and is not recorded, so `sent` holds just what went through
        // `send`.
        const CLI::Attempt attempt = [](const std::string&, const Json&, std::chrono::seconds) {
            return std::optional<Json>();
        };
        // Waiting moves the virtual clock instead of sleeping, so a wait of 25 minutes costs no
        // real time.
        const CLI::Waiting waiting{loop, [&](Duration span) { loop.advance(span); }};
        const int status = CLI::main(words, send, attempt, terminal, waiting);
        return {status, out.str(), err.str()};
    }
    // Subtracts the start, which is the first request of a run.
    std::size_t reportsAsked() const { return sent.empty() ? 0 : sent.size() - 1; }
};

Json report(const std::string& state)
{
    return {{"ok", true}, {"system_watts", 6.25}, {"source", "battery"}, {"power_test", state}};
}

// Belongs to the default start reply: 210 s is 3 whole minutes, and one is added.
const std::string measuring = "Measuring for about 4 min, keep the lid shut (agents keep running)…\n";

TEST(CliPowerTest, StartsTheTestAndPrintsTheReportOnceItIsDone)
{
    ScriptedApp app;
    app.reports = {report("Measuring 1/2"), noAnswer, report("Measuring 2/2"), report("done")};
    const auto run = app.run({"--screen", "--detailed"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, measuring + "Using 6.2 W now (battery). Lid open.\nPower test: done\n");
    EXPECT_EQ(run.err, "");
    // One start and four reports; it must hold before the entries are indexed below.
    ASSERT_EQ(app.sent.size(), 5u);
    EXPECT_EQ(app.sent[0].cmd, "power_test");
    EXPECT_EQ(app.sent[0].args, (Json{{"screen", true}, {"detailed", true}}));
    EXPECT_EQ(app.sent[0].timeout, 8s);
    std::vector<double> asked;
    for (std::size_t index = 1; index < app.sent.size(); ++index) {
        EXPECT_EQ(app.sent[index].cmd, "power");
        EXPECT_EQ(app.sent[index].args, Json::object());
        EXPECT_EQ(app.sent[index].timeout, 8s);
        asked.push_back(app.sent[index].at);
    }
    // After the request at 10 s goes unanswered, 8 s of time-out and the 5 s pause bring the next
    // one to 23 s.
    EXPECT_EQ(asked, (std::vector<double>{5, 10, 23, 28})) << "an unanswered request costs its time-out and counts "
                                                                "as running";

    // Done with --json: the report as JSON, and its own status.
    ScriptedApp failing;
    const Json failed = {{"ok", false}, {"power_test", "done"}};
    failing.reports = {failed};
    const auto json = failing.run({"--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, measuring + JsonText::pretty(failed) + "\n");
}

TEST(CliPowerTest, AnAbortedOrNeverRunTestEndsTheWaitAtOnce)
{
    // Ends the wait on the second report, so a count of 2 shows that neither the running state
    // stopped it early nor the final one was asked for again. These messages go to standard
    // output, though the status is 1.
    for (const std::string state : {"aborted: the lid was opened", "aborted", "not run yet"}) {
        ScriptedApp app;
        app.reports = {report("running"), report(state)};
        const auto run = app.run({});
        EXPECT_EQ(run.status, 1) << state;
        EXPECT_EQ(run.out, measuring + "quorvello: power test " + state + "\n");
        EXPECT_EQ(app.reportsAsked(), 2u) << state;
    }
    // Outside text is printed with its control characters escaped.
    ScriptedApp app;
    app.reports = {report("aborted: \x1b[2J")};
    EXPECT_EQ(app.run({}).out, measuring + "quorvello: power test aborted: \\x1b[2J\n");
}

TEST(CliPowerTest, GivesUpAfterSevenMinutesOrTwentyFiveWithDetailedLeavingTheTestRunning)
{
    const std::string late = "quorvello: the test didn't finish in time; run quorvello power later for results\n";
    struct Case {
        std::vector<std::string> words;
        Json report;
        std::size_t asked;
    };
    // The pauses are 5 s, so 420 s allow 84 reports and the 1500 s of `--detailed` allow 300.
    // Unanswered requests take 13 s each: 32 end at 416 s, still within the limit, so a 33rd goes
    // out and ends at 429 s.
    const Case cases[] = {
        {{}, report("Measuring 1/2"), 84},   // at 5, 10, ..., 420 s
        {{"--detailed"}, report("step 3 of 9"), 300},
        {{}, Json{{"ok", true}, {"power_test", 3}}, 84},   // a state that is no text counts as running
        {{}, noAnswer, 33},                                 // 13 s each
    };
    for (const Case& c : cases) {
        ScriptedApp app;
        // Twelve minutes are announced as 13, yet the plain test is still given up after seven:
        // the limit does not follow the app's estimate.
        app.started["about_seconds"] = 720;
        app.reports = {c.report};
        const auto run = app.run(c.words);
        EXPECT_EQ(run.status, 1) << c.report.dump();
        EXPECT_EQ(run.out, "Measuring for about 13 min, keep the lid shut (agents keep running)…\n" + late);
        EXPECT_EQ(app.reportsAsked(), c.asked) << c.report.dump();
        EXPECT_TRUE(std::none_of(app.sent.begin(), app.sent.end(), [](const auto& request) {
            return request.cmd != "power_test" && request.cmd != "power";
        })) << "the test is never stopped";
    }
}

TEST(CliPowerTest, AnnouncesTheMinutesTheAppExpectsPlusOne)
{
    // Whole minutes plus one, so 59 s gives 0 + 1 and 60 s gives 1 + 1. A missing estimate, a text
    // or a fraction falls back to the announcement for 210 s.
    const std::pair<Json, std::string> cases[] = {
        {210, "4"}, {720, "13"}, {59, "1"}, {60, "2"}, {Json(), "4"}, {"210", "4"}, {210.5, "4"},
    };
    for (const auto& [seconds, minutes] : cases) {
        ScriptedApp app;
        app.started = {{"ok", true}};
        // Null stands for a reply without the member, not for a member that is null.
        if (!seconds.is_null())
            app.started["about_seconds"] = seconds;
        // This state ends the run at the first report, so just the announcement varies between
        // cases.
        app.reports = {report("not run yet")};
        EXPECT_EQ(app.run({}).out, "Measuring for about " + minutes +
                                       " min, keep the lid shut (agents keep running)…\nquorvello: power test not "
                                       "run yet\n")
            << seconds.dump();
    }
}

TEST(CliPowerTest, ARefusedStartIsPrintedAsAFailureWithoutWaiting)
{
    ScriptedApp app;
    app.started = {{"ok", false}, {"error", "A power test is already running"}};
    const auto run = app.run({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvello: A power test is already running\n");
    EXPECT_EQ(app.sent.size(), 1u);
    // The clock has not moved, which proves that the refusal was reported before any pause.
    EXPECT_EQ(app.loop.now(), app.start);
}

} // namespace
} // namespace quorvello
