/*
 * Checks the wording of the apps tab as plain functions from data to text: agent states, holds,
 * draws with the lid closed, the plan and the last measurement. Every call that depends on time
 * gets the same fixed instant, and ages are subtracted from it, so no result depends on when the
 * tests run. Most cases sit at a limit where the wording changes, such as 0.05 W, one minute or
 * one hour.
 */
#include "menubar/AppsTexts.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;

// 14:05 UTC.
const Time now = fromUnixSeconds(1'750'000'000 - 1'750'000'000 % 86'400 + 14 * 3600 + 5 * 60);

// The quiet time is turned into a last activity before the fixed instant, so 3min means last
// active at 14:02.
AgentSession session(std::string kind, Duration quiet, std::optional<AgentState> state = std::nullopt)
{
    AgentSession found;
    found.pid = 4242;
    found.kind.id = std::move(kind);
    found.kind.name = "Agent";
    found.lastActive = now - quiet;
    found.state = state;
    return found;
}

TEST(AppsTexts, AnAgentSaysWhatItDoesNow)
{
    struct Case {
        const char* what;
        AgentSession session;
        bool working;
        bool trackOnly;
        std::optional<double> sleepsIn;
        const char* text;
    };
    // The two sessions lie on either side of the 0.05 W limit. One decimal is shown, so 0.05 reads
    // as 0.1 W, while 0.04 is left out instead of reading as 0.0 W.
    AgentSession drawing = session("claude-code", 1s);
    drawing.watts = 0.04;
    AgentSession drawingMore = drawing;
    drawingMore.watts = 0.05;
    drawingMore.project = "api-server";
    AgentSession never = session("codex", 0s);
    // The earliest possible time stands for never active: the text is then a bare "Idle", with no
    // age and no time to sleep, even though 120 seconds are passed in.
    never.lastActive = Time::min();
    AgentSession request = session("request:caffeinate", 1s);
    AgentSession detailed = request;
    detailed.detail = "com.apple.foo_bar com.apple.baz";
    // A waiting state is told only while the session counts as working; once quiet, the same state
    // reads as idle. The seconds to sleep are shown in minutes, 120 as 2 min.
    const Case cases[] = {
        {"below 0.05 W no watts", drawing, true, false, std::nullopt, "Working"},
        {"from 0.05 W the watts", drawingMore, true, false, std::nullopt, "Working · 0.1 W · api-server"},
        {"a watched app is busy", session("app:/Applications/Editor.app", 1s), true, false, std::nullopt, "Busy"},
        {"waiting and working", session("codex", 1s, AgentState::waiting), true, false, std::nullopt,
         "Waiting for you"},
        {"waiting but quiet reads idle", session("codex", 3min, AgentState::waiting), false, false, 120.0,
         "Idle 3 min · sleep in 2 min"},
        {"finished at 59 s", session("codex", 59s, AgentState::finished), false, false, std::nullopt,
         "Finished just now"},
        {"finished at 60 s", session("codex", 60s, AgentState::finished), false, false, std::nullopt,
         "Finished 1 min ago"},
        {"idle in its first minute", session("codex", 30s), false, false, std::nullopt, "Idle just now"},
        {"never active gets no sleep in", never, false, false, 120.0, "Idle"},
        {"a requester without detail", request, true, false, std::nullopt, "Asked to stay awake"},
        {"a requester's detail", detailed, true, false, std::nullopt, "foo bar baz"},
        {"only shown", session("codex", 1s, AgentState::finished), false, true, std::nullopt,
         "Finished just now · doesn't keep awake"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppsTexts::agentState(c.session, c.working, c.trackOnly, c.sleepsIn, now), c.text) << c.what;
}

TEST(AppsTexts, AHoldSaysUntilWhen)
{
    // The line shows a local clock time, so without a fixed zone the expected 15:35 would hold
    // only on machines set to UTC.
    ScopedEnv zone{"TZ", "UTC"};
    ScopedEnv locale{"LC_ALL", "C"};
    const auto hold = [](std::optional<Time> until, std::optional<std::int32_t> pid) {
        Hold made;
        made.id = "a";
        made.reason = "R";
        made.until = until;
        made.pid = pid;
        return made;
    };
    EXPECT_EQ(AppsTexts::holdLine(hold(now + 90min, 4242), now), "Until 15:35 · 1 h 30 min left")
        << "the end wins over the pid";
    // The time left does not fall below one minute: an end five minutes ago still reads 1 min
    // left.
    EXPECT_EQ(AppsTexts::holdLine(hold(now - 5min, std::nullopt), now), "Until 14:00 · 1 min left") << "an end passed";
    EXPECT_EQ(AppsTexts::holdLine(hold(std::nullopt, 4242), now), "While process 4242 runs");
    EXPECT_EQ(AppsTexts::holdLine(hold(std::nullopt, std::nullopt), now), "Until released");
}

TEST(AppsTexts, AnAppsClosedLineAndTheTitleCountEachRulesShare)
{
    // Slowing leaves a quarter of the draw, 12 W becoming 3.0 W. For 0.06 W that would be 0.015 W,
    // and the line says unchanged instead of showing a fall to 0.0 W. Pausing leaves nothing,
    // unless the app is protected.
    EXPECT_EQ(AppsTexts::closedLine(12, AppsTexts::closedWatts(12, false, AppRule::slow)), "12 W → 3.0 W closed");
    EXPECT_EQ(AppsTexts::closedLine(0.06, AppsTexts::closedWatts(0.06, false, AppRule::slow)),
              "0.1 W · unchanged closed");
    EXPECT_EQ(AppsTexts::closedLine(5, AppsTexts::closedWatts(5, false, AppRule::pause)), "5.0 W → 0.0 W closed");
    EXPECT_EQ(AppsTexts::closedLine(5, AppsTexts::closedWatts(5, true, AppRule::pause)), "5.0 W · unchanged closed")
        << "a protected app keeps its draw";
    EXPECT_EQ(AppsTexts::otherAppsTitle(12, 3.4), "Other apps · 12 W → 3.4 W closed");
}

TEST(AppsTexts, ThePlanInOneLineAndItsNames)
{
    struct Case {
        ClosedPlan plan;
        const char* line;
        const char* names;
    };
    // A part with a count of zero is dropped from the line, and when both are zero "nothing
    // slowed" takes their place. The word "apps" stands only with the first count. In the names,
    // paused apps come before slowed ones.
    const Case cases[] = {
        {{.slowed = 1, .paused = 0, .slowedNames = {"Music"}, .pausedNames = {}, .lowPower = true, .closedWatts = 4.2,
          .rules = {}},
         "Low Power Mode on · 1 app slowed · ≈4.2 W",
         "Slows: Music\nAgents, what they use, music and calls are never touched."},
        {{.slowed = 2,
          .paused = 3,
          .slowedNames = {"A", "B"},
          .pausedNames = {"C", "D", "E"},
          .lowPower = false,
          .closedWatts = 12,
          .rules = {}},
         "Normal power mode · 2 apps slowed · 3 paused · ≈12 W",
         "Pauses: C, D, E\nSlows: A, B\nAgents, what they use, music and calls are never touched."},
        {{.slowed = 0, .paused = 0, .slowedNames = {}, .pausedNames = {}, .lowPower = false, .closedWatts = 7.8,
          .rules = {}},
         "Normal power mode · nothing slowed · ≈7.8 W",
         "Nothing would be slowed or paused right now"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppsTexts::planLine(c.plan), c.line);
        EXPECT_EQ(AppsTexts::planNames(c.plan), c.names);
    }
}

TEST(AppsTexts, AMeasurementReadsAsAChangeInWholePercentOrAsNothingTouchedForAnHour)
{
    ScopedEnv zone{"TZ", "UTC"};
    ScopedEnv locale{"LC_ALL", "C"};
    struct Case {
        double before;
        double after;
        Duration age;
        std::optional<std::string> line;
    };
    // The percentage is the change over the first figure, rounded: 9.6 to 5.8 is -39.6%, shown as
    // -40%. A fall of 0.4% reads 0%, not -0%. Decimals are chosen before rounding, so 9.96 is
    // below 10 and reads 10.0 W, while 10.04 reads 10 W. The line still shows at 59 minutes and is
    // gone at exactly one hour.
    const Case cases[] = {
        {9.6, 5.8, 0s, "Measured 14:05: 9.6 W → 5.8 W (-40%)"},
        {10, 12.5, 59min, "Measured 13:06: 10 W → 12 W (+25%)"},
        {8, 8, 0s, "Measured 14:05: 8.0 W → 8.0 W (0%)"},
        {10, 10.04, 0s, "Measured 14:05: 10 W → 10 W (0%)"},
        {10, 9.96, 0s, "Measured 14:05: 10 W → 10.0 W (0%)"},
        {10, 5, 1h, std::nullopt},
    };
    for (const Case& c : cases) {
        const SavingsTest test{.before = c.before, .after = c.after, .apps = {}, .date = now - c.age, .rules = {}};
        EXPECT_EQ(AppsTexts::measuredLine(test, now), c.line) << c.before << " → " << c.after;
    }
    EXPECT_EQ(AppsTexts::measuredLine(std::nullopt, now), std::nullopt);

    // Rules that touched no app say so, for an hour too; apps touched that drew nothing leave no change to tell.
    const SavingsTest untouched{.before = 0, .after = 0, .apps = {}, .date = now, .rules = {}};
    EXPECT_EQ(AppsTexts::measuredLine(untouched, now), "Nothing would be slowed or paused right now");
    const SavingsTest old{.before = 0, .after = 0, .apps = {}, .date = now - 1h, .rules = {}};
    EXPECT_EQ(AppsTexts::measuredLine(old, now), std::nullopt);
    // An app in the list is what sets this apart from the untouched case, since both have figures
    // of zero. With a first figure of zero there is also no percentage to work out.
    const SavingsTest drewNothing{.before = 0, .after = 0, .apps = {{"Idle", 0, 0}}, .date = now, .rules = {}};
    EXPECT_EQ(AppsTexts::measuredLine(drewNothing, now), std::nullopt);
}

} // namespace
} // namespace quorvello
