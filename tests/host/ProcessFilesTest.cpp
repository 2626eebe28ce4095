#include "host/ProcessFiles.h"

#include "core/UniqueFd.h"
#include "host/DescriptorLimit.h"
#include "host/ProcFs.h"
#include "support/ChildProcess.h"
#include "support/DescriptorsLeft.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace quorvello {
namespace {

using testing::ChildProcess;

// The process's name as its stat record gives it.
std::string nameIn(const std::optional<std::string>& record)
{
    const auto info = record ? ProcFs::infoFrom(0, *record) : std::nullopt;
    return info ? info->name : "";
}

TEST(ProcessFiles, FollowTheirProcessThroughExecAndGoWithIt)
{
    testing::TempDir dir("quorvello-test-files");
    const auto go = dir / "go";
    ChildProcess child({"/bin/sh", "-c",
                        "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done; exec '" + testing::idleProgram() +
                            "'"});
    ProcessFiles files(100);
    EXPECT_EQ(nameIn(files.stat(child.pid())), "sh");
    EXPECT_EQ(files.executable(child.pid()), ProcFs::path(child.pid()));
    EXPECT_EQ(files.kept(), 2u);

    std::ofstream(go).put('\n');
    ASSERT_TRUE(testing::eventually([&] { return ProcFs::path(child.pid()) == testing::idleProgram(); }));
    EXPECT_EQ(files.executable(child.pid()), testing::idleProgram());
    // The kernel's short name of a process: at most 15 bytes.
    EXPECT_EQ(nameIn(files.stat(child.pid())),
              std::filesystem::path(testing::idleProgram()).filename().string().substr(0, 15));
    EXPECT_EQ(files.kept(), 2u) << "the same files, read again";

    const pid_t pid = child.pid();
    child.kill();
    EXPECT_EQ(files.stat(pid), std::nullopt);
    EXPECT_EQ(files.executable(pid), std::nullopt);
    EXPECT_EQ(files.kept(), 0u) << "a file whose process is gone is let go";
}

TEST(ProcessFiles, KeepNoMoreThanTheirShareAndOnlyForProcessesListedAndNotGone)
{
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < 3; ++i)
        children.push_back(std::make_unique<ChildProcess>());
    ProcessFiles files(4);
    for (const auto& child : children) {
        EXPECT_TRUE(files.stat(child->pid()));
        EXPECT_EQ(files.executable(child->pid()), "/usr/bin/sleep");
    }
    EXPECT_EQ(files.kept(), 4u) << "every read answered, four files kept";

    files.keepOnly(std::vector<ProcessTable::Entry>{{children[0]->pid(), 0}, {children[2]->pid(), 0}});
    EXPECT_EQ(files.kept(), 2u) << "the first child's two files";
    EXPECT_EQ(files.executable(children[1]->pid()), "/usr/bin/sleep");
    EXPECT_EQ(files.kept(), 3u);
    files.forget(children[0]->pid());
    EXPECT_EQ(files.kept(), 1u) << "the second child's link";
}

TEST(ProcessFiles, LetGoOfTheirFilesWhenTheProcessRunsOutOfDescriptors)
{
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < 12; ++i)
        children.push_back(std::make_unique<ChildProcess>());
    ProcessFiles files(1000);
    const testing::DescriptorsLeft eight(8);
    for (const auto& child : children)
        EXPECT_EQ(files.executable(child->pid()), "/usr/bin/sleep") << "every read answered";
    EXPECT_LE(files.kept(), 4u) << "half of what it held when it ran out";
    EXPECT_TRUE(UniqueFd(::dup(0))) << "descriptors left for the rest of the process";
}

// A desktop's usual soft limit is raised towards the hard one, and the files kept stay within half of it, with a
// quarter for the exit notices and a quarter for the process's own work; a limit higher already stays as it is.
TEST(ProcessFiles, TheirShareIsHalfTheLimitRaisedTowardsTheHardOne)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t raised = std::min<rlim_t>(limit.rlim_max, DescriptorLimit::raisedTo);
    const rlim_t higher = std::max(raised, std::min<rlim_t>(limit.rlim_max, DescriptorLimit::raisedTo + 1));
    for (const auto& [soft, after] : {std::pair{rlim_t{256}, raised}, std::pair{higher, higher}}) {
        const testing::SoftDescriptorLimit lowered(soft);
        EXPECT_EQ(DescriptorLimit::raise(), after) << "from " << soft;
        EXPECT_EQ(DescriptorLimit::soft(), after);
        EXPECT_NEAR(ProcessFiles::share(DescriptorLimit::spare()), after / 2, 1);
    }
}

// However small the limit, the process keeps descriptors for its own work: below a limit of 128 it keeps no file;
// what it keeps lies above the lowest 128 numbers, so that a limit lowered later leaves those free at once; and a
// share made smaller than what it keeps lets go of them all.
TEST(ProcessFiles, KeepTheirFilesAboveTheNumbersReservedForTheProcesssOwnWork)
{
    const ChildProcess child;
    {
        const testing::SoftDescriptorLimit small(64);
        EXPECT_EQ(DescriptorLimit::spare(), 0u);
    }
    ProcessFiles files(100);
    const int lowest = testing::lowestFreeDescriptor();
    ASSERT_LT(lowest, static_cast<int>(DescriptorLimit::reserve));
    EXPECT_TRUE(files.stat(child.pid()));
    EXPECT_EQ(files.executable(child.pid()), "/usr/bin/sleep");
    EXPECT_EQ(files.kept(), 2u);
    EXPECT_EQ(testing::lowestFreeDescriptor(), lowest) << "the numbers below the reserve left free";

    files.limitTo(1);
    EXPECT_EQ(files.kept(), 0u);
    EXPECT_TRUE(files.stat(child.pid()));
    EXPECT_EQ(files.kept(), 1u);
}

} // namespace
} // namespace quorvello
