// Which power assertions count as an app's request to stay awake, over assertions of the test's own.
#include "agents/AgentWatcher.h"

#include "FakeComputer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

// Inheriting FakeComputer puts the process table, the assertions, the running apps and the clock
// within reach of each test. GoogleTest builds a new fixture per test, so no test sees another's
// entries.
struct SleepRequestsTest : ::testing::Test, testing::FakeComputer {
    void run(pid_t pid, const std::string& path) { table.processes[pid].path = path; }
};

TEST_F(SleepRequestsTest, OnlyUserFacingAppsAskingTheSystemToStayAwakeForSomethingOtherThanMedia)
{
    struct Case {
        const char* what;
        // The path of pid 10's executable; empty: the process is gone.
        std::string path;
        // The assertion, held by pid 300 ("coreaudiod") when it names another process, else by pid 10.
        Json assertion;
        // The shown name of the request; empty: not reported.
        std::string shown;
    };
    const std::string browser = "/Applications/Browser.app/Contents/MacOS/Browser";
    const Json download = {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "Downloading a file"},
                           {"Process Name", "Browser"}};
    // update() overwrites or adds keys on a copy, so a case can't remove one; "no type" therefore
    // puts the number 7 where a text belongs.
    const auto with = [&](Json changes) {
        Json assertion = download;
        assertion.update(changes);
        return assertion;
    };
    // Rows often change one thing to show what decides: with the same download, Browser.app is
    // reported and Finder under /System is not. The helper counts because of the Browser.app
    // around it, but is shown under its own executable's name.
    const Case cases[] = {
        {"a download", browser, download, "Browser"},
        {"display sleep only", browser, with({{"AssertType", "PreventUserIdleDisplaySleep"}}), ""},
        {"its true type decides", browser,
         with({{"AssertType", "PreventUserIdleDisplaySleep"}, {"AssertionTrueType", "PreventSystemSleep"}}), "Browser"},
        {"no type", browser, with({{"AssertType", 7}}), ""},
        {"playback", browser, with({{"AssertName", "Playback"}}), ""},
        {"a call in any case", browser, with({{"AssertName", "WebRTC has active PeerConnections"}}), ""},
        {"now playing", browser, with({{"AssertName", "NOW PLAYING"}}), ""},
        {"held for the app", browser, with({{"AssertionOnBehalfOfPID", 10}}), "Browser"},
        {"held for the app by an ignored requester", browser,
         with({{"AssertionOnBehalfOfPID", 10}, {"Process Name", "coreaudiod"}}), ""},
        {"a helper inside the app is judged by the app",
         "/Applications/Browser.app/Contents/Frameworks/Browser Helper.app/Contents/MacOS/Browser Helper", download,
         "Browser Helper"},
        {"an updater", "/Applications/Software Update.app/Contents/MacOS/Update", download, ""},
        {"a helper", "/Applications/Sync Helper.app/Contents/MacOS/Sync", download, ""},
        {"an agent app", "/Applications/SyncAgent.app/Contents/MacOS/Sync", download, ""},
        {"a system app", "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", download, ""},
        {"an app of the system's own", "/Library/Apple/System/Thing.app/Contents/MacOS/Thing", download, ""},
        {"a command-line tool", "/usr/local/bin/exporter", download, ""},
        {"caffeinate from a terminal", "/usr/bin/caffeinate", with({{"Process Name", "caffeinate"}}), "caffeinate"},
        {"a process that has gone", "", download, ""},
    };
    for (const Case& c : cases) {
        // Otherwise pid 10 of the previous case would still be there, and the case of a process
        // that has gone would find it.
        table.processes.clear();
        if (!c.path.empty())
            run(10, c.path);
        // The assertion is then listed under pid 300, which the table doesn't hold, and still the
        // request must come out under pid 10.
        const bool onBehalf = c.assertion.contains("AssertionOnBehalfOfPID");
        // Assertions are grouped by the holder's pid, written as text, each with a list: {"10":
        // [{...}]}.
        assertions.assertions = Json{{onBehalf ? "300" : "10", Json::array({c.assertion})}};
        const auto found = AgentWatcher::sleepRequests();
        if (c.shown.empty()) {
            EXPECT_TRUE(found.empty()) << c.what;
            continue;
        }
        // Has to be an ASSERT, since found[0] would be out of bounds on an empty result.
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].pid, 10) << c.what;
        EXPECT_EQ(found[0].process, c.shown) << c.what;
    }
}

TEST_F(SleepRequestsTest, ARequestIsNamedByItsAppItsAssertionAndItsStartWhenKnown)
{
    run(10, "/Applications/Cut.app/Contents/MacOS/cutter");
    run(11, "/Applications/Cut.app/Contents/MacOS/cutter");
    RunningApps::App app;
    app.pid = 10;
    app.name = "Cut Pro";
    // Only pid 10 is listed as a running app, so from the same path pid 10 shows as "Cut Pro" and
    // pid 11 as "cutter".
    apps.apps = {app};
    const Time started = clock.now() - std::chrono::hours(2);
    // Without an AssertName, the type takes the name's place in the request.
    const Json unnamed = {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertStartWhen", unixSeconds(started)}};
    // A start that is no number counts as unknown, like the missing one of `rendering`: the
    // request then gets the clock's present time and true as its last field.
    const Json exporting = {{"AssertType", "NoIdleSleepAssertion"}, {"AssertName", "Export"},
                            {"AssertStartWhen", "yesterday"}};
    const Json rendering = {{"AssertType", "PreventSystemSleep"}, {"AssertName", "Render"}, {"Process Name", "cutter"}};
    assertions.assertions = Json{{"10", Json::array({unnamed, exporting})}, {"11", Json::array({rendering})}};
    // Vectors compare in order, so pid 10 must come before pid 11 and its two requests in the
    // order of their list.
    const std::vector<SleepBlocker> expected = {
        {10, "Cut Pro", "PreventUserIdleSystemSleep", started, false},
        {10, "Cut Pro", "Export", clock.now(), true},
        {11, "cutter", "Render", clock.now(), true},
    };
    EXPECT_EQ(AgentWatcher::sleepRequests(), expected) << "named by the running app, else by its executable";
    EXPECT_EQ(expected[0].id(), "10-PreventUserIdleSystemSleep");

    // The shapes are a key that is no pid, an object instead of a list, a list holding a number,
    // and an array at the top. Pids 10 and 11 are still in the table, so the shape alone leaves
    // the result empty.
    for (const auto& broken : {Json{{"ten", Json::array()}}, Json{{"10", Json::object()}},
                               Json{{"10", Json::array({7})}}, Json::array()}) {
        assertions.assertions = broken;
        EXPECT_TRUE(AgentWatcher::sleepRequests().empty()) << broken.dump();
    }
    assertions.assertions.reset();
    EXPECT_TRUE(AgentWatcher::sleepRequests().empty()) << "the query failed";
}

TEST_F(SleepRequestsTest, SystemFoldersAreReadAsTheMachineNamesThem)
{
    testing::TempDir root;
    // The paths below begin with the temporary folder and not with /System, so system folders have
    // to be looked for under this root. It must be set before sleepRequests() runs.
    testing::ScopedEnv machine("QUORVELLO_ROOT", root.path().string());
    run(10, root.path().string() + "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder");
    run(11, root.path().string() + "/Applications/Browser.app/Contents/MacOS/Browser");
    const Json download = {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "Downloading"}};
    assertions.assertions = Json{{"10", Json::array({download})}, {"11", Json::array({download})}};
    // Both processes hold the same assertion, so only their folders can make the difference.
    const auto found = AgentWatcher::sleepRequests();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, 11);
}

} // namespace
} // namespace quorvello
