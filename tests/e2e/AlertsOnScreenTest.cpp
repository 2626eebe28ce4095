// Alerts from the installed app as a person gets them: the desktop's notification server (dunst, on a virtual X
// display and the test's own session bus) shows the engine's notes and a waiting agent, and the agent's push reaches
// the ntfy topic of the person's phone (a stand-in server on the loopback interface). With no notification server
// the note is on the app's standard error.
#include "ClaudeHook.h"
#include "InstalledApp.h"

#include "agents/ClaudeHooks.h"
#include "core/Json.h"
#include "platform/Config.h"
#include "platform/NtfyServer.h"
#include "platform/UserDefaults.h"
#include "support/Artifacts.h"
#include "support/Eventually.h"
#include "support/NtfyStandIn.h"
#include "support/VirtualScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace quorvello {
namespace {

using namespace testing::prelude;

const std::string settingsNote = "Settings file couldn't be read";
const std::string keptAs = "Quorvello is using its defaults. Your file was kept as ";
const std::string keptWhileRunning = "Quorvello saved its own settings in its place. Your file was kept as ";
const std::string waitingTitle = "Claude Code is waiting for you";
const std::string waitingBody = "It asked for your approval. It stays awake for up to 30 min.";

using Note = std::pair<std::string, std::string>;

// What dunst has shown: it closes what shows and gives its history (title and body), newest first.
std::vector<Note> shownNotes()
{
    runProgram({"/usr/bin/dunstctl", "close-all"});
    const auto history = JsonText::parse(runProgram({"/usr/bin/dunstctl", "history"}).out).value_or(Json());
    const Json data = history.value("data", Json::array());
    std::vector<Note> notes;
    for (const Json& entry : data.empty() ? Json::array() : data[0])
        notes.emplace_back(entry["summary"]["data"], entry["body"]["data"]);
    return notes;
}

std::size_t count(const std::vector<Note>& notes, const std::string& title)
{
    return static_cast<std::size_t>(
        std::count_if(notes.begin(), notes.end(), [&](const Note& note) { return note.first == title; }));
}

// Whether anything shows on the black screen.
bool showsSomething(const QImage& screen)
{
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            if (screen.pixel(x, y) != qRgb(0, 0, 0))
                return true;
    return false;
}

class AlertsOnScreen : public testing::AppAsRoot {
protected:
    testing::TempDir work{"quorvello-work"};
};

TEST_F(AlertsOnScreen, TheEnginesNoteAndAWaitingAgentReachTheDesktopAndThePhone)
{
    setUp();
    const testing::VirtualScreen screen;
    const ChildProcess dunst({"/usr/bin/dunst"});
    ASSERT_TRUE(eventually([] { return runProgram({"/usr/bin/dunstctl", "is-paused"}).out == "false\n"; }))
        << "dunst did not come up";
    const testing::NtfyStandIn ntfy;
    const testing::ScopedEnv relay(NtfyServer::testServerVariable, ntfy.url());

    // A settings file that is no JSON object: kept aside once it has stayed so for two seconds, and the person told.
    testing::writeText(Config::file(), "[1]");
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const auto app = startActive();
    ASSERT_TRUE(eventually([] { return count(shownNotes(), settingsNote) == 1; }, 15s));
    EXPECT_TRUE(shownNotes().front().second.starts_with(keptAs)) << shownNotes().front().second;

    // The topic is set by a hand edit (a command may only clear it, and only to a topic ntfy takes).
    const std::string topic = "quorvello-5e1f0a7c93d2";
    Json settings = JsonText::parse(testing::readText(Config::file())).value_or(Json());
    settings["ntfyTopic"] = topic;
    testing::writeText(Config::file().string() + ".edited", settings.dump());
    std::filesystem::rename(Config::file().string() + ".edited", Config::file());
    ASSERT_TRUE(eventually([&] { return setting("ntfy_topic") == topic; }));
    EXPECT_NE(quorvello({"set", "ntfy_topic", "café"}).status, 0);
    EXPECT_EQ(setting("ntfy_topic"), topic);

    // A hand edit gone wrong while it runs is kept aside before the next change is saved, once it has stayed so for two
    // seconds, and the person told.
    testing::writeText(Config::file(), "{\"ntfyTopic\": ");
    ASSERT_EQ(quorvello({"set", "quiet_minutes", "12"}).status, 0);
    ASSERT_TRUE(eventually([] { return count(shownNotes(), settingsNote) == 2; }, 15s));
    EXPECT_TRUE(shownNotes().front().second.starts_with(keptWhileRunning)) << shownNotes().front().second;
    EXPECT_EQ(setting("ntfy_topic"), topic) << "the settings in force are saved, not the defaults";

    // Kept awake, an agent that asks for approval is announced: on the desktop and on the phone.
    ASSERT_EQ(quorvello({"on"}).status, 0);
    ASSERT_TRUE(eventually([&] { return machine.state().sleepDisabled(); }));
    const auto claude = testing::claudeRunningHook(work.path(), ClaudeHooks::currentCommand(),
                                                   {{"session_id", "5b7d4c9a"},
                                                    {"hook_event_name", "Notification"},
                                                    {"notification_type", "permission_prompt"},
                                                    {"message", "Claude needs your permission to use Bash"}});
    ASSERT_TRUE(eventually([&] { return !ntfy.requests().empty(); }, 15s)) << "no push";
    const auto push = ntfy.requests().front();
    EXPECT_EQ(push.method, "POST");
    EXPECT_EQ(push.url, "/" + topic);
    EXPECT_EQ(push.header("Title"), std::vector{waitingTitle});
    EXPECT_EQ(push.header("Tags"), std::vector<std::string>{"laptop"});
    EXPECT_EQ(push.body, waitingBody);
    ASSERT_TRUE(eventually([&] { return showsSomething(screen.screenshot()); }, 15s)) << "nothing on the screen";
    testing::keepArtifact(screen.screenshot(), "e2e/alerts-on-screen");
    EXPECT_EQ(count(shownNotes(), waitingTitle), 1u);

    // Once the app has quit nothing more can come: each alert was shown once, as written.
    app->signal(SIGTERM);
    EXPECT_EQ(app->exitStatus(), 0);
    const auto notes = shownNotes();
    EXPECT_EQ(count(notes, settingsNote), 2u);
    EXPECT_EQ(count(notes, waitingTitle), 1u);
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note{waitingTitle, waitingBody}), notes.end());
    EXPECT_EQ(ntfy.requests().size(), 1u);
}

TEST(AlertsWithoutServer, TheEnginesNoteGoesToStandardError)
{
    // No display: the bus cannot start a notification server either.
    const testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    const InstalledApp installed;
    testing::writeText(Config::file(), "[1]");
    const testing::TempDir output("quorvello-stderr");
    const auto errors = output / "stderr";
    const ChildProcess app({"/bin/sh", "-c", R"(exec "$0" 2>"$1")", installed.executable(), errors.string()});
    EXPECT_TRUE(eventually([&] { return testing::readText(errors).find("Quorvello: " + settingsNote + ": " + keptAs)
                                        != std::string::npos; },
                           15s))
        << testing::readText(errors);
}

} // namespace
} // namespace quorvello
