// The agents' hook events: recording hook calls, finding the agent among the recorder's ancestors, reading the files
// back with real processes, and reducing them to one state per agent kind.
#include "agents/AgentEvents.h"

#include "core/Files.h"
#include "core/IsoTime.h"
#include "host/Fakes.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/Prelude.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace quorvello {
namespace {

using namespace testing::prelude;

// The one clock reading handed to the calls under test, 1740830400 in Unix seconds. Nothing here
// depends on when the tests run, and expected times can be written as offsets from it.
const Time now = *IsoTime::parse("2025-03-01T12:00:00Z");
const double nowSeconds = unixSeconds(now);

// Builds the JSON text a hook would pass in. The name and session are set after `more` is taken,
// so they win over members of the same name in it.
std::string hook(const std::string& name, const std::string& session, Json more = Json::object())
{
    more["hook_event_name"] = name;
    more["session_id"] = session;
    return more.dump();
}

// Makes one row for the fake process table. The parent pid links rows into the chain of ancestors,
// and the start time tells apart two processes that had the same pid.
FakeProcessTable::Process process(pid_t parent, std::uint64_t start, const std::string& path)
{
    FakeProcessTable::Process made;
    made.parent = parent;
    made.start = start;
    // The name is the last part of the path, cut to 15 characters: "/usr/local/bin/claude" gives
    // "claude". For a path without a slash, rfind gives npos, and adding 1 wraps to 0, so the path
    // itself is used from its beginning.
    made.name = path.substr(path.rfind('/') + 1, 15);
    made.path = path;
    return made;
}

// Records as a hook's recorder does, from a process of its own whose parent is this test's process (which a test may
// put in the table as the agent's shell): the test's own parent may be the first process of the computer, where the
// walk over the ancestors ends.
bool recordFromChild(std::string_view agent, const std::string& input, Time at)
{
    // The child gets a copy of this process's memory, fake table and temporary home included, so
    // it records under the same conditions. Only its parent differs: that is now this test
    // process. The child must leave through _Exit, which runs no destructors or exit handlers;
    // otherwise it would clean up the parent's fixture or go on running the tests.
    const pid_t recorder = ::fork();
    if (recorder == 0)
        std::_Exit(AgentEvents::record(agent, input, at) ? 0 : 1);
    int status = 0;
    // True only if the child exited normally with 0, so a crash while recording counts as a
    // failure. When fork fails, the first condition stops the chain before waitpid is called with
    // -1, which would wait for any child.
    return recorder > 0 && ::waitpid(recorder, &status, 0) == recorder && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// Gives each test an empty home folder and a process table it controls. What a test checks is read
// back from the files there, not taken from the recorder's memory.
struct AgentEventsTest : ::testing::Test {
    testing::TempHome home;
    // The recorder's ancestors are the test's own: none of them is an agent unless a test puts one here.
    FakeProcessTable table;
    // Holds a pointer to `table`, so it must be declared after it: members are destroyed in
    // reverse order, and the host goes before the table it points to.
    ScopedHost host{{.processes = &table}};

    std::optional<AgentEvent> stored(const std::string& session, const std::string& agent = "claude-code") const
    {
        return AgentEvents::read(AgentEvents::file(agent, session));
    }
    // Looks at the folder as a whole, for tests where no single session name would show that
    // something was written. A folder that was never created counts as holding no file, and the
    // error code keeps the lookups from throwing.
    bool anyFile() const
    {
        std::error_code error;
        return fs::exists(AgentEvents::folder(), error) && !fs::is_empty(AgentEvents::folder(), error);
    }
};

TEST_F(AgentEventsTest, EachHookAndNotificationRecordsItsStateOrNothing)
{
    // One hook input and the event it should leave. The defaults fit most rows: dated at the time
    // of the call and without a detail. Only rows expecting a wait carry a detail, and only
    // finished notices are dated 60 seconds back.
    struct Case {
        std::string name;
        Json more;
        std::optional<AgentState> state;   // nothing: nothing recorded
        double at = nowSeconds;
        std::optional<std::string> detail = std::nullopt;
    };
    const Case cases[] = {
        {"UserPromptSubmit", {}, AgentState::working},
        {"Stop", {}, AgentState::finished},
        {"SessionStart", {{"source", "startup"}}, AgentState::idle},
        {"SessionStart", {{"source", "resume"}}, AgentState::idle},
        {"SessionStart", {}, AgentState::idle},
        {"SessionStart", {{"source", "compact"}}, std::nullopt},
        {"PreToolUse", {{"tool_name", "Bash"}}, std::nullopt},
        {"stop", {}, std::nullopt},
        {"", {}, std::nullopt},
        {"Notification", {{"notification_type", "permission_prompt"}}, AgentState::waiting, nowSeconds,
         "permission_prompt"},
        {"Notification", {{"notification_type", "elicitation_dialog"}}, AgentState::waiting, nowSeconds,
         "elicitation_dialog"},
        {"Notification", {{"notification_type", "agent_needs_input"}}, AgentState::waiting, nowSeconds,
         "agent_needs_input"},
        {"Notification", {{"notification_type", "idle_prompt"}}, AgentState::finished, nowSeconds - 60},
        // The matcher stands in for a type that is missing or no text.
        {"Notification", {{"matcher", "permission_prompt"}}, AgentState::waiting, nowSeconds, "permission_prompt"},
        {"Notification", {{"notification_type", 3}, {"matcher", "idle_prompt"}}, AgentState::finished,
         nowSeconds - 60},
        // A type outside the table reports nothing, whatever its message says.
        {"Notification", {{"notification_type", "auth_success"}, {"message", "Permission granted"}}, std::nullopt},
        // Without a type, the message decides, in any letter case.
        {"Notification", {{"message", "Claude needs your PERMISSION to use Bash"}}, AgentState::waiting, nowSeconds,
         "permission_prompt"},
        {"Notification", {{"message", "Please Approve this edit"}}, AgentState::waiting, nowSeconds,
         "permission_prompt"},
        {"Notification", {{"message", "Claude is Waiting for your input"}}, AgentState::finished, nowSeconds - 60},
        {"Notification", {{"message", "Build done"}}, std::nullopt},
        {"Notification", {}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a session of its own, because an event already stored can change the
        // result: a finished notice keeps the time of an earlier finish.
        const std::string session = "s" + std::to_string(++n);
        Json input = c.more;
        input["session_id"] = session;
        // The row with an empty name leaves the member out, so it tests a missing hook name and
        // not an empty text.
        if (!c.name.empty())
            input["hook_event_name"] = c.name;
        const std::string label = input.dump();
        // The return value and the file are checked separately: a hook that reports nothing must
        // return false and also leave no file for its session.
        EXPECT_EQ(AgentEvents::record("claude-code", input.dump(), now), c.state.has_value()) << label;
        const auto event = stored(session);
        if (!c.state) {
            EXPECT_FALSE(event) << label;
            continue;
        }
        ASSERT_TRUE(event) << label;
        // Compares the whole event. The process id and its start are absent because the fixture's
        // table is empty, so no ancestor can be recognised as the agent.
        EXPECT_EQ(*event, (AgentEvent{"claude-code", session, *c.state, c.at, std::nullopt, std::nullopt, c.detail}))
            << label;
    }
    // A hook name that is no text reports nothing either.
    EXPECT_FALSE(AgentEvents::record("claude-code", R"({"hook_event_name": 1, "session_id": "x"})", now));
}

TEST_F(AgentEventsTest, TheEventFileIsOneCompactObjectWithoutAbsentMembers)
{
    ASSERT_TRUE(AgentEvents::record("claude-code", hook("UserPromptSubmit", "abc"), now));
    // Pins the exact bytes: members in alphabetical order, the time as a floating-point number,
    // and no member at all for the absent process id, start and detail.
    EXPECT_EQ(readText(AgentEvents::file("claude-code", "abc")),
              R"({"agent":"claude-code","at":1740830400.0,"session":"abc","state":"working"})");
    EXPECT_EQ(AgentEvents::file("claude-code", "abc"),
              home.path() / "Library/Application Support/Quorvello/agent-events/claude-code-abc.json");
}

TEST_F(AgentEventsTest, SessionEndDeletesTheFileAndACompactedStartLeavesItAsItWas)
{
    ASSERT_TRUE(AgentEvents::record("claude-code", hook("Stop", "s1"), now));
    const std::string before = readText(AgentEvents::file("claude-code", "s1"));

    // Offered 5 seconds later, so an event written by mistake would show a new time. Comparing the
    // text before and after catches that as well as a changed state.
    EXPECT_FALSE(AgentEvents::record("claude-code", hook("SessionStart", "s1", {{"source", "compact"}}), now + 5s));
    EXPECT_EQ(readText(AgentEvents::file("claude-code", "s1")), before);

    // An end of session returns true although it stores no state: the result says that something
    // is to be reported, not that a file exists.
    EXPECT_TRUE(AgentEvents::record("claude-code", hook("SessionEnd", "s1"), now + 10s));
    EXPECT_FALSE(stored("s1"));
    // The app hears of it even when there was no file to delete.
    EXPECT_TRUE(AgentEvents::record("claude-code", hook("SessionEnd", "never-seen"), now));
}

TEST_F(AgentEventsTest, AFinishedNoticeDatesBackAMinuteUnlessTheSessionHadFinishedAlready)
{
    const auto idlePrompt = [](const std::string& session) {
        return hook("Notification", session, {{"notification_type", "idle_prompt"}});
    };
    ASSERT_TRUE(AgentEvents::record("claude-code", idlePrompt("a"), now));
    // Dated back on its own, this second notice would give 30 - 60, that is 30 seconds before
    // `now`. The session has finished already, so the first notice's time stays.
    ASSERT_TRUE(AgentEvents::record("claude-code", idlePrompt("a"), now + 30s));
    EXPECT_EQ(stored("a")->at, nowSeconds - 60) << "the second keeps the first one's time";

    ASSERT_TRUE(AgentEvents::record("claude-code", hook("Stop", "b"), now));
    // The same rule after a real Stop: the notice would date the finish to 50 seconds before
    // `now`, yet the Stop's own time is kept.
    ASSERT_TRUE(AgentEvents::record("claude-code", idlePrompt("b"), now + 10s));
    EXPECT_EQ(stored("b")->at, nowSeconds);

    // New work ends the finished state, so the next notice dates itself again: 120 - 60 gives 60
    // seconds after `now`.
    ASSERT_TRUE(AgentEvents::record("claude-code", hook("UserPromptSubmit", "b"), now + 20s));
    ASSERT_TRUE(AgentEvents::record("claude-code", idlePrompt("b"), now + 120s));
    EXPECT_EQ(stored("b")->at, nowSeconds + 60);
}

TEST_F(AgentEventsTest, AgentNamesAndSessionIdsKeepToLettersDigitsAndDashes)
{
    const std::string name32(32, 'a');
    // Agent names are accepted or refused whole, never repaired. 32 characters is the longest
    // accepted length and 33 is refused; an underscore is refused here, although session ids may
    // hold one.
    const std::pair<std::string, bool> agents[] = {
        {"claude-code", true}, {name32, true}, {"Agent-2", true}, {name32 + "b", false}, {"", false},
        {"claude code", false}, {"a/b", false}, {"a_b", false}, {"../x", false}, {"agént", false}, {"a\nb", false},
    };
    for (const auto& [agent, accepted] : agents) {
        EXPECT_EQ(AgentEvents::record(agent, hook("Stop", "s"), now), accepted) << agent;
        EXPECT_EQ(stored("s", agent).has_value(), accepted) << agent;
    }

    const std::string long100(100, 'x');
    // Session ids, unlike agent names, are reduced: characters outside the permitted set are
    // dropped and the rest is cut to 64. So "../../etc/passwd" becomes "etcpasswd" and cannot lead
    // out of the folder. A number or null is no text and gives "unknown".
    const std::pair<Json, std::string> sessions[] = {
        {"a/b.c", "abc"},
        {"../../etc/passwd", "etcpasswd"},
        {"5f1c-AB_9", "5f1c-AB_9"},
        {"sé ssion\t!", "sssion"},
        {long100, std::string(64, 'x')},
        {Json(42), "unknown"},
        {Json(), "unknown"},
    };
    for (const auto& [id, kept] : sessions) {
        ASSERT_TRUE(AgentEvents::record("codex", Json{{"hook_event_name", "Stop"}, {"session_id", id}}.dump(), now))
            << id;
        // The file is looked up under the reduced id, and the event inside must carry that same
        // id, so that file name and content agree.
        const auto event = stored(kept, "codex");
        ASSERT_TRUE(event) << id;
        EXPECT_EQ(event->session, kept);
    }
    // Without a session id the event is the session "unknown"'s.
    ASSERT_TRUE(AgentEvents::record("gemini", R"({"hook_event_name": "Stop"})", now));
    EXPECT_TRUE(stored("unknown", "gemini"));
    // Nothing left of an id: nothing recorded.
    EXPECT_FALSE(AgentEvents::record("aider", hook("Stop", "..."), now));
    EXPECT_FALSE(AgentEvents::record("aider", hook("Stop", ""), now));
    std::error_code error;
    // Searches the folder by prefix, since a wrongly recorded event for "aider" could lie under
    // any session name. With the longest agent name and id, a file name has 32 + 1 + 64 + 5 = 102
    // characters, well within the usual limit of 255 bytes.
    for (const auto& entry : fs::directory_iterator(AgentEvents::folder(), error)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("aider")) << entry.path();
        EXPECT_LE(entry.path().filename().string().size(), 255u);
    }
}

TEST_F(AgentEventsTest, InputThatIsNoJsonObjectRecordsNothing)
{
    // Each input breaks one rule: an array around a valid event, a missing brace, text after the
    // object, an unquoted key, a bare string, nothing at all, a byte that is not valid UTF-8, and
    // 100,000 nested arrays, which must be refused without exhausting the stack.
    const std::string inputs[] = {
        R"([{"hook_event_name": "Stop", "session_id": "s"}])",
        R"({"hook_event_name": "Stop", "session_id": "s")",
        R"({"hook_event_name": "Stop", "session_id": "s"} trailing)",
        R"({hook_event_name: "Stop"})",
        "\"Stop\"",
        "",
        "{\"hook_event_name\": \"Stop\", \"session_id\": \"s\xff\"}",
        std::string(100'000, '[') + std::string(100'000, ']'),
    };
    for (const auto& input : inputs)
        EXPECT_FALSE(AgentEvents::record("claude-code", input, now)) << input.substr(0, 60);
    EXPECT_FALSE(anyFile());
}

TEST_F(AgentEventsTest, TheAgentIsFoundAmongTheRecordersAncestorsAndKeptWhenNotFoundAgain)
{
    // The recorder is forked from this process, so this pid is the first ancestor it meets. The
    // table presents it as a shell whose parent, 4242, is the agent.
    const pid_t shell = ::getpid();
    table.processes[shell] = process(4242, 5, "/bin/sh");
    table.processes[4242] = process(1, 1'740'000'000'000'000, "/usr/local/bin/claude");
    ASSERT_TRUE(recordFromChild("claude-code", hook("UserPromptSubmit", "s"), now));
    EXPECT_EQ(stored("s")->pid, 4242);
    EXPECT_EQ(stored("s")->pidStart, 1'740'000'000'000'000u);
    // Another agent's hook is not that process's.
    ASSERT_TRUE(recordFromChild("codex", hook("UserPromptSubmit", "s"), now));
    EXPECT_FALSE(stored("s", "codex")->pid);

    // With the table empty the search finds nothing. The new event then takes over the pid and
    // start stored by the earlier one, while its state and time are its own.
    table.processes.clear();
    ASSERT_TRUE(recordFromChild("claude-code", hook("Stop", "s"), now + 5s));
    EXPECT_EQ(stored("s"), (AgentEvent{"claude-code", "s", AgentState::finished, nowSeconds + 5, 4242,
                                       1'740'000'000'000'000u, std::nullopt}));
}

TEST_F(AgentEventsTest, TheAncestorWalkLooksAtSixProcessesAtMost)
{
    // 100 → 101 → ... → 107 → 1, with the agent at one place in the chain.
    const auto chain = [&](pid_t agentAt, const std::string& agentPath, std::vector<std::string> arguments = {}) {
        table.processes.clear();
        for (pid_t pid = 100; pid <= 107; ++pid)
            table.processes[pid] = process(pid == 107 ? 1 : pid + 1, static_cast<std::uint64_t>(pid), "/bin/zsh");
        // Only the path and arguments change; the name stays "zsh". The agent therefore has to be
        // recognised without help from the process name.
        table.processes[agentAt].path = agentPath;
        table.processes[agentAt].arguments = std::move(arguments);
    };
    struct Case {
        const char* what;
        pid_t agentAt;
        std::string path;
        std::vector<std::string> arguments;
        std::optional<pid_t> found;
    };
    // The starting process counts as the first of six: 100 to 105 are looked at and 106 is not. In
    // the last row the program is node, and only the script among its arguments gives the agent
    // away.
    const Case cases[] = {
        {"the parent", 100, "/usr/local/bin/claude", {}, 100},
        {"the sixth process", 105, "/home/u/.local/bin/claude", {}, 105},
        {"a seventh is too far", 106, "/usr/local/bin/claude", {}, std::nullopt},
        {"by its script", 102, "/usr/bin/node", {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}, 102},
    };
    for (const auto& c : cases) {
        chain(c.agentAt, c.path, c.arguments);
        const auto found = AgentEvents::agentProcess("claude-code", 100);
        EXPECT_EQ(found ? std::optional(found->pid) : std::nullopt, c.found) << c.what;
        if (found) {
            // The chain gives each process its pid as start time, so this shows that the start
            // comes from the same process as the pid.
            EXPECT_EQ(found->start, static_cast<std::uint64_t>(c.agentAt)) << c.what;
        }
    }

    // Another agent on the way is passed over.
    chain(103, "/usr/local/bin/claude");
    table.processes[101].path = "/usr/local/bin/codex";
    EXPECT_EQ(AgentEvents::agentProcess("claude-code", 100)->pid, 103);
    EXPECT_EQ(AgentEvents::agentProcess("codex", 100)->pid, 101);

    // The walk ends at the first process it cannot read, and at pid 1.
    chain(104, "/usr/local/bin/claude");
    // The agent at 104 is the fifth process and within reach, so only the unreadable path at 102
    // can keep it from being found.
    table.processes[102].path.reset();
    EXPECT_FALSE(AgentEvents::agentProcess("claude-code", 100));
    chain(104, "/usr/local/bin/claude");
    // Cuts the chain after 100 and 101: the next process would be pid 1, so the agent at 104 is
    // never reached.
    table.processes[101].parent = 1;
    EXPECT_FALSE(AgentEvents::agentProcess("claude-code", 100));
    EXPECT_FALSE(AgentEvents::agentProcess("claude-code", 0));
}

// Real processes: one that runs, and one that ran and is gone.
TEST(AgentEventsLoad, DeletesWhatNoLongerCountsAndKeepsTheRest)
{
    testing::TempHome home;
    testing::ChildProcess running;
    const auto start = Procs::startTime(running.pid());
    ASSERT_TRUE(start);
    pid_t gone = 0;
    {
        // The inner scope ends this child before anything is loaded, so `gone` keeps the pid of a
        // process that no longer runs.
        testing::ChildProcess ended;
        gone = ended.pid();
    }
    const auto event = [&](const std::string& session, double at, std::optional<std::int32_t> pid = std::nullopt,
                           std::optional<std::uint64_t> pidStart = std::nullopt) {
        return AgentEvent{"claude-code", session, AgentState::working, at, pid, pidStart, std::nullopt};
    };
    // Writes files directly, without going through record, so that a test can choose any age,
    // process or broken content.
    const auto put = [](const std::string& name, const std::string& text) {
        writeText(AgentEvents::folder() / name, text);
    };
    // Events that still count: without a process only the age matters, a running process needs no
    // recorded start, and an age of exactly 172,800 seconds is still accepted.
    const AgentEvent kept[] = {
        event("no-process", nowSeconds - 10),
        event("running", nowSeconds - 10, running.pid(), *start),
        event("running-any-start", nowSeconds - 10, running.pid()),
        event("two-days", nowSeconds - 172'800),
    };
    for (const auto& e : kept)
        put("claude-code-" + e.session + ".json", e.toJson().dump());
    // Each of these fails on one point: the pid runs but with another start time, so it is a
    // different process; the process has ended; or the event is half a second past the two-day
    // limit.
    const AgentEvent deleted[] = {
        event("reused", nowSeconds - 10, running.pid(), *start + 1'000'000),
        event("gone", nowSeconds - 10, gone),
        event("older", nowSeconds - 172'800.5),
    };
    for (const auto& e : deleted)
        put("claude-code-" + e.session + ".json", e.toJson().dump());
    put("claude-code-garbage.json", "{not json");
    put("claude-code-no-time.json", R"({"agent":"claude-code","session":"x","state":"working"})");
    put("claude-code-other-state.json", R"({"agent":"claude-code","session":"x","state":"busy","at":1})");
    put("claude-code-array.json", "[]");
    // Broken content as well, but the name does not end in ".json", so load must leave it in
    // place, just like the notes below.
    put("claude-code-x.json.tmp123", "{not json");
    put("notes.txt", "left alone");

    auto loaded = AgentEvents::load(now);
    // A folder is listed in no particular order, so both sides are sorted by session before they
    // are compared.
    std::ranges::sort(loaded, {}, &AgentEvent::session);
    std::vector<AgentEvent> expected(std::begin(kept), std::end(kept));
    std::ranges::sort(expected, {}, &AgentEvent::session);
    EXPECT_EQ(loaded, expected);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(AgentEvents::folder()))
        left.push_back(entry.path().filename().string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"claude-code-no-process.json", "claude-code-running-any-start.json",
                                              "claude-code-running.json", "claude-code-two-days.json",
                                              "claude-code-x.json.tmp123", "notes.txt"}));
}

TEST(AgentEventsLoad, AMissingFolderHoldsNoEvents)
{
    testing::TempHome home;
    EXPECT_TRUE(AgentEvents::load(now).empty());
}

TEST(AgentEventsState, ReducesOneKindsEventsToTheStrongestState)
{
    const auto at = [](Duration ago) { return unixSeconds(now - ago); };
    const auto event = [&](AgentState state, Duration ago, const std::string& agent = "claude-code") {
        return AgentEvent{agent, "s", state, at(ago), std::nullopt, std::nullopt, std::nullopt};
    };
    using S = AgentState;
    // `lastActive` is when the kind's processes were last seen at work. It can turn a wait into
    // work or keep old work alive, but the reported time stays the event's own.
    struct Case {
        const char* what;
        std::vector<AgentEvent> events;
        Time lastActive;
        std::optional<AgentEvents::Reported> expected;
    };
    // The earliest possible time, for processes with no activity seen: no wait can then count as
    // answered, and work is judged by its event's age alone.
    const Time never = Time::min();
    // A wait at 60 s ago with activity at 55 s ago stays a wait, since 5 s is still allowed;
    // activity at 54.9 s ago makes it work. Work counts while its event or the last activity is at
    // most 1,800 s old. An answered wait is exempt from that limit, as the row with 3 h and 2 h
    // shows. Among what remains, the order is working, waiting, finished, idle, and the latest
    // event wins within one state.
    const Case cases[] = {
        {"no event of the kind", {event(S::working, 1s, "codex")}, never, std::nullopt},
        {"a wait the processes outlasted by 5 s", {event(S::waiting, 60s)}, now - 55s,
         AgentEvents::Reported{S::waiting, now - 60s}},
        {"a wait the processes outlasted by 5.1 s", {event(S::waiting, 60s)}, now - 54900ms,
         AgentEvents::Reported{S::working, now - 60s}},
        {"work 1,800 s old", {event(S::working, 1800s)}, now - 1800s, AgentEvents::Reported{S::working, now - 1800s}},
        {"work 1,801 s old", {event(S::working, 1801s)}, now - 1801s, std::nullopt},
        {"old work the processes still do", {event(S::working, 1801s)}, now - 10s,
         AgentEvents::Reported{S::working, now - 1801s}},
        {"an answered wait of long ago still counts", {event(S::waiting, 3h)}, now - 2h,
         AgentEvents::Reported{S::working, now - 3h}},
        {"old work gives way", {event(S::working, 1h), event(S::finished, 2h)}, never,
         AgentEvents::Reported{S::finished, now - 2h}},
        {"working beats waiting", {event(S::waiting, 1s), event(S::working, 9s)}, never,
         AgentEvents::Reported{S::working, now - 9s}},
        {"waiting beats a later finish", {event(S::waiting, 9s), event(S::finished, 1s)}, never,
         AgentEvents::Reported{S::waiting, now - 9s}},
        {"finished beats idle", {event(S::idle, 1s), event(S::finished, 9s)}, never,
         AgentEvents::Reported{S::finished, now - 9s}},
        {"two sessions at work: the later", {event(S::working, 9s), event(S::working, 3s), event(S::working, 6s)},
         never, AgentEvents::Reported{S::working, now - 3s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentEvents::state("claude-code", c.events, c.lastActive, now), c.expected) << c.what;
}

} // namespace
} // namespace quorvello
