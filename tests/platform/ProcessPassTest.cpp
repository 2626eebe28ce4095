// The shared pass over a process table of the test's own: what it reads again, what it keeps, and when.
#include "platform/ProcessPass.h"

#include "host/Fakes.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quorvello {
namespace {

struct ProcessPassTest : ::testing::Test {
    FakeProcessTable table;
    ScopedHost host{{.processes = &table}};
    ProcessPass processes;

    FakeProcessTable::Process& run(pid_t pid, pid_t parent, const std::string& path, std::uint64_t start = 100)
    {
        auto& process = table.processes[pid];
        process = {};
        process.parent = parent;
        process.start = start;
        process.path = path;
        process.arguments = {path};
        return process;
    }
    std::optional<pid_t> parentOf(pid_t pid) const
    {
        const ProcessPass::Process* process = processes.find(pid);
        return process ? std::optional(process->parent) : std::nullopt;
    }
};

TEST_F(ProcessPassTest, AProcessIsReadOnceAndEachPassLooksAtItsExecutableAgain)
{
    run(10, 1, "/Applications/Mail.app/Contents/MacOS/Mail");
    run(11, 10, "/bin/sh");
    run(12, 2, "").kernel = true;
    table.processes[12].path = std::nullopt;
    processes.update();
    EXPECT_EQ(processes.pids(), (std::vector<pid_t>{10, 11, 12}));
    EXPECT_EQ(processes.find(10)->bundle, "/Applications/Mail.app");
    EXPECT_EQ(processes.arguments(11), std::vector<std::string>{"/bin/sh"});
    EXPECT_EQ(processes.arguments(11), std::vector<std::string>{"/bin/sh"});
    EXPECT_EQ(table.argumentReads, 1);
    EXPECT_EQ(table.infoReads, 3);
    EXPECT_EQ(table.pathReads, 2) << "a thread of the kernel's runs no program";

    // 11 replaces its program through exec(): the same process, another executable and other arguments.
    run(11, 10, "/usr/local/bin/claude").arguments = {"claude", "--resume"};
    processes.update();
    EXPECT_EQ(table.infoReads, 3) << "nothing new to read";
    EXPECT_EQ(table.pathReads, 4);
    EXPECT_EQ(*processes.path(11), "/usr/local/bin/claude");
    EXPECT_EQ(processes.arguments(11), (std::vector<std::string>{"claude", "--resume"}));
    EXPECT_EQ(processes.tree(10), (std::vector<pid_t>{10, 11}));
}

TEST_F(ProcessPassTest, ProcessesThatCameWentOrTookOverAPidAreSeenAndOrphansFindTheirNewParent)
{
    run(10, 1, "/bin/zsh");
    run(20, 10, "/usr/bin/make");
    run(21, 20, "/usr/bin/cc");
    run(30, 1, "/usr/bin/node", 100);
    processes.update();
    EXPECT_EQ(processes.ancestors(21), (std::vector<pid_t>{20, 10}));

    // make ended and its compiler went to the first process; node's pid now runs another program, started later; a
    // new process came.
    table.processes.erase(20);
    table.processes[21].parent = 1;
    run(30, 10, "/usr/bin/python3", 200);
    run(40, 30, "/usr/bin/git");
    const int infoReads = table.infoReads;
    processes.update();
    EXPECT_EQ(processes.pids(), (std::vector<pid_t>{10, 21, 30, 40}));
    EXPECT_FALSE(processes.find(20));
    EXPECT_EQ(parentOf(21), 1);
    EXPECT_EQ(processes.find(30)->start, 200u);
    EXPECT_EQ(*processes.path(30), "/usr/bin/python3");
    EXPECT_EQ(parentOf(30), 10);
    EXPECT_EQ(processes.tree(10), (std::vector<pid_t>{10, 30, 40}));
    EXPECT_EQ(table.infoReads - infoReads, 3) << "the new process, the one under node's pid and the orphan";
}

TEST_F(ProcessPassTest, CountersAreReadOnlyWhenAskedForAndOncePerPass)
{
    run(10, 1, "/bin/a").energy = 1;
    run(11, 1, "/bin/b").energy = 2;
    run(12, 1, "/bin/c").cpu = std::nullopt;
    run(13, 2, "").kernel = true;
    table.processes[13].path = std::nullopt;
    processes.update();
    EXPECT_EQ(table.countersRead, 0);
    const pid_t two[] = {10, 11};
    const pid_t all[] = {10, 11, 12, 13, 99};
    EXPECT_EQ(processes.usage(two).size(), 2u);
    const auto found = processes.usage(all);
    EXPECT_EQ(table.countersRead, 3)
        << "10 and 11 once, then 12; 13 is a thread of the kernel's and 99 no process of the pass";
    ASSERT_EQ(found.size(), 2u) << "12's counters cannot be read";
    EXPECT_EQ(found[1].pid, 11);
    EXPECT_EQ(found[1].energy, 2u);

    table.processes[11].energy = 5;
    processes.update();
    EXPECT_EQ(processes.usage(two)[1].energy, 5u);
    EXPECT_EQ(table.countersRead, 5);

    // Another process took 11 between the listing and the counters: read for what it is.
    processes.update();
    run(11, 1, "/bin/other", 300).energy = 7;
    const auto taken = processes.usage(two);
    EXPECT_EQ(taken[1].start, 300u);
    EXPECT_EQ(taken[1].energy, 7u);
    EXPECT_EQ(*processes.path(11), "/bin/other");
}

TEST_F(ProcessPassTest, APassThatCountsEveryProcessLooksOnlyAtTheExecutablesWhoseImagesChanged)
{
    run(10, 1, "/bin/a");
    run(11, 1, "/bin/b");
    processes.update();
    processes.countEveryProcess();
    processes.update();
    int reads = table.pathReads;
    processes.update();
    EXPECT_EQ(table.pathReads - reads, 2) << "a pass without the counters looks at every executable";

    // 11 replaces its program (the table's image follows the path).
    run(11, 1, "/bin/c");
    reads = table.pathReads;
    processes.countEveryProcess();
    processes.update();
    EXPECT_EQ(table.pathReads - reads, 1);
    EXPECT_EQ(*processes.path(11), "/bin/c");
    const int counted = table.countersRead;
    processes.usage(processes.pids());
    EXPECT_EQ(table.countersRead, counted) << "read with the pass";
}

// A table that cannot tell what came and went: while its mark stays, nothing came or went, and the pass lists nothing,
// yet looks at each executable again.
TEST_F(ProcessPassTest, APassListsTheTableOnlyOnceItsMarkMoved)
{
    table.followed = false;
    run(10, 1, "/bin/a");
    run(11, 10, "/bin/b");
    table.mark = 7;
    processes.update();
    run(11, 10, "/bin/c");
    processes.update();
    EXPECT_EQ(table.listings, 1);
    EXPECT_EQ(processes.pids(), (std::vector<pid_t>{10, 11}));
    EXPECT_EQ(*processes.path(11), "/bin/c") << "an exec() changes no mark";

    // 10 ends, 11 is its orphan, 12 starts.
    table.processes.erase(10);
    table.processes[11].parent = 1;
    run(12, 1, "/bin/d");
    table.mark = 8;
    processes.update();
    EXPECT_EQ(table.listings, 2);
    EXPECT_EQ(processes.pids(), (std::vector<pid_t>{11, 12}));
    EXPECT_EQ(processes.find(11)->parent, 1);

    // Without a mark every pass lists.
    table.mark = 0;
    processes.update();
    processes.update();
    EXPECT_EQ(table.listings, 4);
}

TEST_F(ProcessPassTest, WhileASharingLivesEveryLookSharesOnePass)
{
    const auto passes = [&] { return table.listings + table.looks; };
    run(10, 1, "/bin/a");
    processes.now();
    processes.now();
    EXPECT_EQ(passes(), 2) << "each look on its own makes a pass";
    {
        const ProcessPass::Sharing tick(processes);
        processes.now();
        {
            const ProcessPass::Sharing inner(processes);
            run(11, 1, "/bin/b");
            EXPECT_FALSE(processes.now().find(11));
        }
        processes.now();
        EXPECT_EQ(passes(), 3);
    }
    EXPECT_TRUE(processes.now().find(11));
    EXPECT_EQ(passes(), 4);
}

// A table that tells what came and went: a pass reads only the processes that started, drops those that ended without
// reading the others, keeps the table's order, and lists the table again only where the table cannot tell (a pid taken
// over by another process, as where the pids came round).
TEST_F(ProcessPassTest, APassFollowsWhatCameAndWentAndListsOnlyWhenTheTableCannotTell)
{
    run(10, 1, "/bin/a");
    run(20, 10, "/bin/b");
    run(30, 20, "/bin/c");
    processes.update();
    const int infoReads = table.infoReads;

    table.processes.erase(20);
    table.processes[30].parent = 1;
    run(15, 10, "/bin/d");
    run(40, 1, "/bin/e");
    processes.update();
    EXPECT_EQ(table.listings, 1);
    EXPECT_EQ(processes.pids(), (std::vector<pid_t>{10, 15, 30, 40}));
    EXPECT_FALSE(processes.find(20));
    EXPECT_EQ(parentOf(30), 1) << "the orphan's new parent";
    EXPECT_EQ(*processes.path(15), "/bin/d");
    EXPECT_EQ(table.infoReads - infoReads, 3) << "the two that started and the orphan";
    EXPECT_EQ(processes.tree(10), (std::vector<pid_t>{10, 15}));

    run(40, 1, "/bin/f", 200);
    processes.update();
    EXPECT_EQ(table.listings, 2);
    EXPECT_EQ(processes.find(40)->start, 200u);
    EXPECT_EQ(*processes.path(40), "/bin/f");
    processes.update();
    EXPECT_EQ(table.listings, 2) << "followed again from the listing on";
}

// A real process that replaces its program through exec() with another of the same name: its image changes, so a
// pass that counts every process looks at its executable again.
TEST(ProcessPassOnProcesses, AnExecToAProgramOfTheSameNameShowsInAPassThatCountsEveryProcess)
{
    testing::TempDir dir("quorvello-test-pass");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    const auto first = dir / "a/prog";
    const auto second = dir / "b/prog";
    std::filesystem::copy_file("/bin/sh", first);
    std::filesystem::copy_file(testing::idleProgram(), second);
    const auto go = dir / "go";
    testing::ChildProcess child(
        {first.string(), "-c",
         "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done; exec '" + second.string() + "'"});
    ProcessPass processes;
    processes.update();
    processes.countEveryProcess();
    processes.update();
    ASSERT_EQ(*processes.path(child.pid()), first.string());

    std::ofstream(go).put('\n');
    ASSERT_TRUE(testing::eventually([&] { return Procs::path(child.pid()) == second.string(); }));
    processes.countEveryProcess();
    processes.update();
    EXPECT_EQ(*processes.path(child.pid()), second.string());
}

} // namespace
} // namespace quorvello
