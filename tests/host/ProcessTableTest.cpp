/*
 * Checks what is read about processes from the system: their arguments, energy, working folder,
 * and a mark that changes when the set of processes does. The energy tests set up a temporary
 * machine through its control commands and compare the table's answers with the CPU time in the
 * same reading. The mark tests start and end real children between two readings. One of them does
 * so across two pid namespaces, with pipes fixing the order of events.
 */
#include "hostlinux/LinuxServices.h"
#include "host/ProcFs.h"

#include "core/Utf8.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::eventually;
using testing::TempMachine;

TEST(ProcFs, CutsTheCommandLineIntoArguments)
{
    using namespace std::string_literals;
    struct Case {
        std::string cmdline;
        std::vector<std::string> arguments;
    };
    // The s suffix keeps the NULs inside the text, where a plain literal would be cut at the first
    // one. A NUL ends an argument, so the final one adds no empty argument, while two in a row do
    // give one.
    const Case cases[] = {
        {"node\0server.js\0--port\0"s, {"node", "server.js", "--port"}},
        {"an empty one\0\0last\0"s, {"an empty one", "", "last"}},
        // A process that rewrote its title may leave the last argument without its NUL.
        {"worker: idle\0pool two"s, {"worker: idle", "pool two"}},
        {""s, {}},
        {"bad \xff byte\0"s, {Utf8::repaired("bad \xff byte")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcFs::splitArguments(c.cmdline), c.arguments) << c.cmdline;
}

TEST(LinuxProcessTable, EnergyIsTheMachinesCounterElseCpuTimeAtTheMachinesWattsPerCore)
{
    TempMachine machine;
    LinuxProcessTable table;
    ChildProcess busy({"/bin/sh", "-c", "while :; do :; done"});
    ChildProcess gone;
    const pid_t goneId = gone.pid();
    gone.kill();
    const pid_t self = ::getpid();
    // Wait for some CPU time first: at zero, the estimate would be zero at whatever wattage and
    // the checks below would prove nothing.
    ASSERT_TRUE(eventually([&] {
        const auto read = table.usage(std::vector{busy.pid()});
        return !read.empty() && read[0].cpu > 0;
    }));

    // The processes read, each checked to be estimated.
    const auto estimated = [&](double wattsPerCore, std::vector<pid_t> pids) {
        const auto read = table.usage(pids);
        for (const auto& usage : read) {
            // Watts times nanoseconds are nanojoules, so a cpu of 1000000 at 2.5 W gives 2500000.
            // Both values come from one reading, so the process may keep running meanwhile.
            EXPECT_EQ(usage.energy, static_cast<std::uint64_t>(static_cast<double>(usage.cpu) * wattsPerCore))
                << "pid " << usage.pid << " at " << wattsPerCore << " W";
            EXPECT_NE(usage.pid, goneId) << "a process that is gone has no counters";
        }
        return read.size();
    };
    // Nothing has set the wattage yet, so the default of 2.5 applies. Three pids are asked for and
    // two answered, as the ended one is left out.
    EXPECT_EQ(estimated(2.5, {busy.pid(), goneId, self}), 2u);
    ASSERT_EQ(machine.control({"energy", "watts-per-core", "4"}).code, 0);
    EXPECT_EQ(estimated(4, {busy.pid(), goneId, self}), 2u);
    // An estimate past the counter's range stays at its end.
    ASSERT_EQ(machine.control({"energy", "watts-per-core", "1e300"}).code, 0);
    // With cpu above zero, the product is at least 1e300, far past the 64-bit maximum of about
    // 1.8e19, so converting it without a bound would be undefined.
    const auto beyond = table.usage(std::vector{busy.pid()});
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_EQ(beyond[0].energy, std::numeric_limits<std::uint64_t>::max());
    ASSERT_EQ(machine.control({"energy", "watts-per-core", "4"}).code, 0);

    // A recorded counter takes the place of the estimate for this pid alone.
    ASSERT_EQ(machine.control({"energy", "counter", std::to_string(busy.pid()), "123456789"}).code, 0);
    const auto usage = table.usage(std::vector{busy.pid()});
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].energy, 123456789u);
    EXPECT_EQ(usage[0].start, ProcFs::startTime(busy.pid()));

    // A counter recorded for the pid's earlier process does not count for the one running now.
    ASSERT_EQ(machine.control({"set", "/energy/counters/" + std::to_string(self), R"({"start": 1, "nanojoules": 5})"})
                  .code,
              0);
    // The recorded start of 1 is not this process's start time, so the 5 nanojoules are ignored
    // and the estimate at 4 W is expected.
    EXPECT_EQ(estimated(4, {self}), 1u);
}

TEST(LinuxProcessTable, WithoutAMachineAFullyBusyCoreDrawsTwoAndAHalfWatts)
{
    testing::TempDir empty;
    testing::ScopedEnv root("QUORVELLO_ROOT", empty.path().string());
    const auto usage = LinuxProcessTable().usage(std::vector{::getpid()});
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].energy, static_cast<std::uint64_t>(static_cast<double>(usage[0].cpu) * 2.5));
}

TEST(LinuxProcessTable, ItsMarkMovesWhenAProcessStartsAndWhenOneEnds)
{
    LinuxProcessTable table;
    const std::uint64_t before = table.tableMark();
    // Zero stands for having no mark, and two zeros could not show a change.
    ASSERT_NE(before, 0u);
    ChildProcess child;
    const std::uint64_t started = table.tableMark();
    EXPECT_NE(started, before);
    child.kill();
    EXPECT_NE(table.tableMark(), started);
}

// Inside a pid namespace of its own, one of its processes ends while one starts outside it, where its pids do not
// show: the mark still moves. Gives the exit status of the namespace's first process: 0 when the mark moved, 1 when
// it stayed, 2 when it had none.
int markAcrossNamespaces(int ready, int go)
{
    const std::uint64_t before = ProcFs::tableMark();
    const pid_t inside = ::fork();
    if (inside == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::uint64_t started = ProcFs::tableMark();
    char byte = 0;
    // The byte written says that the second mark is taken; the read then holds this process back
    // until the other side has started its own child. Status 3 means that this exchange failed.
    if (::write(ready, &byte, 1) != 1 || ::read(go, &byte, 1) != 1)
        return 3;
    ::kill(inside, SIGKILL);
    ::waitpid(inside, nullptr, 0);
    if (before == 0 || started == 0)
        return 2;
    // By now one process has ended here and one has started outside, so a mark made from the
    // number of processes alone could come out the same.
    return ProcFs::tableMark() == started ? 1 : 0;
}

TEST(LinuxProcessTable, ItsMarkMovesWhenAnEndHereMeetsAStartInAnotherPidNamespace)
{
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        // unshare leaves the caller in its old pid namespace and moves only children forked
        // afterwards, hence the second fork, whose child becomes the new namespace's first
        // process.
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(4);
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(markAcrossNamespaces(ready[1], go[0]));
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    // This side has closed its write end, so if the children exit early, as when unshare is
    // refused, the read returns 0 instead of blocking forever.
    const bool waiting = ::read(ready[0], &byte, 1) == 1;
    // Started only after the read, so that it falls between the namespace's last two marks.
    ChildProcess outside;
    if (waiting && ::write(go[1], &byte, 1) != 1)
        ADD_FAILURE() << "the namespace's process went away";
    ::close(go[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(parent, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "no pid namespace may be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0 moved, 1 stayed, 2 none, 3 lost its peer";
}

TEST(LinuxProcessTable, ReadsTheWorkingFolder)
{
    ChildProcess child;
    // The child inherits the test's own working folder, which gives the expected value.
    EXPECT_EQ(LinuxProcessTable().workingDirectory(child.pid()), std::filesystem::current_path().string());
    EXPECT_EQ(LinuxProcessTable().workingDirectory(-1), std::nullopt);
}

} // namespace
} // namespace quorvello
