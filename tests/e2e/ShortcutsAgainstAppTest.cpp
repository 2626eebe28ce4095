// The system's Shortcuts running the installed app's actions on an emulated machine of the test's own, through the
// machine's control tool as a shortcut or the voice assistant would.
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/IsoTime.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Launched;
using testing::ProgramResult;

class ShortcutsAgainstApp : public testing::SetUpApp {
protected:
    static ProgramResult shortcuts(std::vector<std::string> args)
    {
        args.insert(args.begin(), {testing::machineExecutable(), "shortcuts"});
        return testing::runProgram(args);
    }
    Json status() const { return JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json()); }
    // The reasons of the app's holds.
    std::vector<std::string> reasons() const
    {
        std::vector<std::string> found;
        for (const Json& hold : status().value("holds", Json::array()))
            found.push_back(hold.value("reason", ""));
        return found;
    }
    // When the hold of that reason ends.
    std::optional<Time> endOf(const std::string& reason) const
    {
        for (const Json& hold : status().value("holds", Json::array()))
            if (hold.value("reason", "") == reason)
                return IsoTime::parse(hold.value("until", ""));
        return std::nullopt;
    }
};

TEST_F(ShortcutsAgainstApp, TheActionsRunInTheAppAndStayListed)
{
    auto app = startActive();

    const auto held = shortcuts({"run", "Keep my Mac awake with Quorvello"});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(held.out, "Staying awake for 60 min, lid open or closed.\n");
    const auto end = endOf("Shortcut");
    ASSERT_TRUE(end) << status().dump();
    const Time expected = std::chrono::system_clock::now() + 60min;
    EXPECT_LT(std::chrono::abs(*end - expected), 1min);

    for (const char* minutes : {"0", "1441"}) {
        const auto refused = shortcuts({"run", "Keep Mac Awake", minutes});
        EXPECT_EQ(refused.status, 2) << minutes;
        EXPECT_EQ(refused.err, "quorvello-machine: Minutes must be a whole number from 1 to 1440\n");
    }
    EXPECT_EQ(reasons(), std::vector<std::string>{"Shortcut"}) << "no hold from a refused run";

    // After the app quits its actions stay listed, and a run opens the app as the system would.
    app->signal(SIGTERM);
    ASSERT_EQ(app->exitStatus(), 0);
    const auto listed = shortcuts({});
    EXPECT_NE(listed.out.find("  phrase \"Quorvello status\" (StatusIntent)"), std::string::npos) << listed.out;
    Launched launched;
    const auto answered = shortcuts({"run", "Quorvello status"});
    for (const auto& opened : Host::current().runningApps->withBundleId(Wire::bundleIdentifier))
        launched.pids.push_back(opened.pid);
    ASSERT_EQ(answered.status, 0) << answered.err;
    ASSERT_EQ(launched.pids.size(), 1u) << "opened through the machine";
    const std::string line = answered.out.substr(0, answered.out.find('\n'));
    EXPECT_EQ(answered.out, line + "\nvalue: " + line + "\n") << "the same text as dialog and value";
    // The machine runs on its battery at 80 percent: the status line, then the battery with the lid closed.
    EXPECT_TRUE(eventually(
        [&] {
            return line.starts_with(status().value("status", "?") + ". Battery 80%, about ")
                && line.ends_with(" with the lid closed.");
        }))
        << line << " / " << status().dump();
    EXPECT_EQ(endOf("Shortcut"), end) << "the hold outlasts the restart";

    // Let Mac Sleep ends every hold and, with the lid open, the machine sleeps.
    ASSERT_EQ(quorvello({"hold", "30", "--reason", "build"}).status, 0);
    EXPECT_EQ(reasons(), (std::vector<std::string>{"Shortcut", "build"}));
    const auto slept = shortcuts({"run", "Let Mac Sleep"});
    EXPECT_EQ(slept.status, 0) << slept.err;
    EXPECT_EQ(slept.out, "Done. It sleeps now, and agents can't keep it awake until you open the lid again.\n");
    EXPECT_EQ(reasons(), std::vector<std::string>{});
    EXPECT_TRUE(eventually([&] { return machine.state().sleepState().asleep; }));
}

} // namespace
} // namespace quorvello
