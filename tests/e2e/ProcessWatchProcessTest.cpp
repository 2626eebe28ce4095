// The installed app following the computer's processes where they are hard to follow: beside 300 processes under a
// limit of 64 open files, whether it started under the limit or had it lowered while it ran, it still answers every
// request; and an agent that starts under a pid below the last one the app saw, after the pids were set back by hand,
// is found all the same.
#include "InstalledApp.h"

#include "host/ProcessWatch.h"
#include "platform/UserDefaults.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

class FollowingProcesses : public testing::SetUpApp {
protected:
    // The app samples the agents every fifth tick with the lid open.
    static constexpr int samplingTicks = 5;

    void SetUp() override
    {
        SetUpApp::SetUp();
        ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    }

    // Whether the status lists an agent running in this project.
    bool agentListed(const std::string& project) const
    {
        const Json watching = JsonText::parse(cli({"status", "--json"}).out).value_or(Json()).value("watching", Json());
        return std::ranges::any_of(watching, [&](const Json& each) { return each.value("project", "") == project; });
    }

    testing::TempDir work;
};

std::size_t openDescriptors(pid_t pid)
{
    std::error_code error;
    const fs::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, fs::directory_iterator()));
}

// Asks the app what a person and an agent ask: a status, a hold on a process with its status, a setting saved, the
// apps' power, the hold released. The requests it did not answer, with what their clients said.
std::vector<std::string> unanswered(const testing::InstalledApp& installed, pid_t process)
{
    const std::vector<std::vector<std::string>> requests = {
        {"status"},          {"hold", "--pid", std::to_string(process), "--reason", "limit"},
        {"status", "--json"}, {"set", "quiet_minutes", "4"},
        {"energy"},          {"release"}};
    std::vector<std::string> failed;
    for (const auto& words : requests)
        if (const auto result = installed.cli(words); result.status != 0)
            failed.push_back(words.front() + ": " + result.out + result.err);
    return failed;
}

TEST_F(FollowingProcesses, UnderALimitOf64OpenFilesBeside300ProcessesEveryRequestIsAnswered)
{
    std::vector<std::unique_ptr<ChildProcess>> asleep;
    for (int i = 0; i < 300; ++i)
        asleep.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sleep", "3600"}));
    const pid_t held = asleep.front()->pid();

    for (const bool lowered : {false, true}) {
        SCOPED_TRACE(lowered ? "lowered while the app ran" : "started under the limit");
        // As `ulimit -n 64` sets it, soft and hard, so that the app cannot raise it again.
        const auto app = lowered
            ? startActive()
            : std::make_unique<ChildProcess>(std::vector<std::string>{
                  "/bin/sh", "-c", "ulimit -n 64 && exec \"$0\"", executable()});
        if (lowered) {
            // Once the app follows the processes beside it, as `prlimit --nofile=64 --pid` lowers it.
            ASSERT_TRUE(testing::eventually([&] { return openDescriptors(app->pid()) > asleep.size(); }));
            const rlimit limit{64, 64};
            ASSERT_EQ(::prlimit(app->pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
        } else {
            ASSERT_TRUE(becomesActive(app->pid(), std::chrono::minutes(1)));
        }
        std::vector<std::string> failed;
        EXPECT_TRUE(holdsFor(2 * samplingTicks, [&] {
            failed = unanswered(*this, held);
            return failed.empty();
        })) << (failed.empty() ? "" : failed.front());
        EXPECT_TRUE(withinTicks(samplingTicks + 1, [&] { return openDescriptors(app->pid()) < 64; }))
            << "what it holds beyond the limit let go of: " << openDescriptors(app->pid());
    }
}

// The next pid the test's pid namespace gives out is the one after `pid`.
void givesOutAfter(pid_t pid)
{
    std::ofstream("/proc/sys/kernel/ns_last_pid") << pid;
}

TEST_F(FollowingProcesses, AnAgentStartedBelowTheLastPidSeenAfterThePidsWereSetBackIsFound)
{
    // The first process of a namespace made for the test is the launcher that made it: the pids set here are the
    // test's own.
    std::error_code error;
    if (fs::read_symlink("/proc/1/exe", error).filename() != "quorvello-isolated")
        GTEST_SKIP() << "the test has no pid namespace of its own";
    const auto app = startActive();
    for (const char* name : {"codex", "claude"})
        fs::copy_file(testing::busyProgram(), work / name);

    // A sampling sees an agent high up among the pids.
    givesOutAfter(20'000);
    const ChildProcess high({"/bin/sh", "-c", "cd '" + work.path().string() + "' && exec ./codex 5"});
    ASSERT_GT(high.pid(), 20'000);
    const fs::path below = work / "below";
    fs::create_directory(below);
    ASSERT_TRUE(withinTicks(samplingTicks + 1, [&] { return agentListed(work.path().filename().string()); }));

    // The pids set back by hand, an agent started low among them, then the pids given out beyond the last the app saw,
    // between two of its samplings.
    givesOutAfter(1'000);
    const ChildProcess low({"/bin/sh", "-c", "cd '" + below.string() + "' && exec ../claude 5"});
    givesOutAfter(25'000);
    const ChildProcess beyond;
    ASSERT_LT(low.pid(), high.pid());
    ASSERT_GT(beyond.pid(), high.pid());

    const int bound = static_cast<int>(ProcessWatch::wholeListingEvery / std::chrono::seconds(2));
    EXPECT_TRUE(withinTicks(bound + samplingTicks + 1, [&] { return agentListed(below.filename().string()); }));
}

} // namespace
} // namespace quorvello
