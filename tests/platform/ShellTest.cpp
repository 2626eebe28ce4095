/*
 * Runs real child processes and checks what comes back: an exit code, both output streams in one
 * string, and a flag for a run that reached its time limit. The pmset tests put a small script in
 * the place of sudo under a temporary root named by QUORVELLO_ROOT, and catch log lines in a sink,
 * so they need no root rights. The umask belongs to the whole process, so the test that changes it
 * puts it back.
 */
#include "platform/Shell.h"

#include "host/SystemLog.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>

namespace quorvello {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::writeText;

TEST(Shell, ReturnsStatusAndBothStreamsInOrder)
{
    auto result = Shell::run("/bin/sh", {"-c", "echo out; echo err >&2; echo again; exit 3"});
    EXPECT_EQ(result.code, 3);
    // "err" must stand between the two lines of standard output; streams captured apart and joined
    // afterwards would lose that order.
    EXPECT_EQ(result.out, "out\nerr\nagain\n");
}

TEST(Shell, ReadsAMegabyteOfStandardErrorWithoutBlocking)
{
    // 1048576 bytes are more than a pipe holds by default, so the output has to be drained while
    // the child runs. Waiting for its exit first would leave both sides stuck.
    auto result = Shell::run("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' x >&2"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, std::string(1 << 20, 'x'));
}

TEST(Shell, OutputThatIsNotUtf8IsEmptyWithItsStatus)
{
    // Octal 377 is the byte 0xFF, which valid UTF-8 never contains. One such byte drops the whole
    // output, "ok" included, but the status 4 stays.
    auto result = Shell::run("/bin/sh", {"-c", "printf 'ok\\377'; exit 4"});
    EXPECT_EQ(result.code, 4);
    EXPECT_EQ(result.out, "");
}

TEST(Shell, MissingProgramGivesMinusOneAndAReason)
{
    auto result = Shell::run("/nonexistent/tool", {});
    // An exit status lies between 0 and 255, so -1 can't be mistaken for one.
    EXPECT_EQ(result.code, -1);
    EXPECT_FALSE(result.out.empty());
}

TEST(Shell, ChildInheritsNoDescriptorButTheStandardStreams)
{
    // Deliberately without close-on-exec, and numbered high so that no descriptor of the child itself has it.
    int opened = ::open("/dev/null", O_RDONLY);
    int leaked = ::fcntl(opened, F_DUPFD, 200);
    ::close(opened);
    ASSERT_GE(leaked, 200);
    auto result = Shell::run("/bin/sh", {"-c", "ls /proc/self/fd"});
    ::close(leaked);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out.find(std::to_string(leaked) + "\n"), std::string::npos) << result.out;
}

TEST(Shell, ReadsNothingFromItsStandardInput)
{
    // A child that reads its input would otherwise wait here for the test's terminal.
    auto result = Shell::run("/bin/sh", {"-c", "cat; echo read-all"}, std::chrono::seconds(30));
    EXPECT_EQ(result.code, 0);
    // cat ends without printing, so the child's input is at its end from the start.
    EXPECT_EQ(result.out, "read-all\n");
    EXPECT_FALSE(result.timedOut);
}

TEST(Shell, ALimitedRunGivesWhatTheChildDidWithinTheLimit)
{
    auto result = Shell::run("/bin/sh", {"-c", "echo done; exit 5"}, std::chrono::seconds(30));
    EXPECT_EQ(result.code, 5);
    EXPECT_EQ(result.out, "done\n");
    EXPECT_FALSE(result.timedOut);
}

TEST(Shell, TheLimitEndsTheChildAndEverythingItStarted)
{
    TempDir folder("quorvello-shell");
    const auto pids = folder / "pids";
    // Both processes hold the output open; the one in the background outlives its parent's end.
    auto result = Shell::run("/bin/sh", {"-c", "echo started; sleep 300 & echo $$ $! > " + pids.string() + "; wait"},
                             std::chrono::milliseconds(300));
    // The shell waits for a sleep of 300 seconds, so neither process ends by itself within 300 ms.
    // What was printed before the limit is kept, although the code is -1.
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.out, "started\n");
    std::istringstream started(testing::readText(pids));
    pid_t shell = 0, sleeper = 0;
    started >> shell >> sleeper;
    // An incomplete file leaves 0 here, and kill with process 0 would ask about the test's own
    // group.
    ASSERT_GT(sleeper, 0);
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // still exists, so a failure here means it was collected.
    EXPECT_NE(::kill(shell, 0), 0) << "the child was collected";
    // The background sleep was the shell's child; once killed, init collects it.
    EXPECT_TRUE(testing::eventually([&] { return ::kill(sleeper, 0) != 0; }))
        << "the process the child started was ended too";
}

// What a root command makes is made under sudo's umask, whatever this process's is; this process keeps its own.
TEST(Shell, APrivilegedRunHasSudosUmaskAndLeavesThisProcesssAlone)
{
    const mode_t own = ::umask(0);
    for (const mode_t mask : {0000, 0077}) {
        ::umask(mask);
        // 0022 must appear under both masks: an inherited 0000 would show in the first pass, and a
        // mask merged with 0077 in the second.
        EXPECT_EQ(Shell::runPrivileged("/bin/sh", {"-c", "umask"}).out, "0022\n") << mask;
        // umask returns the previous value, so setting the same mask again reads it without
        // changing it.
        EXPECT_EQ(::umask(mask), mask);
        EXPECT_EQ(Shell::run("/bin/sh", {"-c", "umask"}).out, mask == 0 ? "0000\n" : "0077\n");
    }
    ::umask(own);
    EXPECT_EQ(Shell::runPrivileged("/nonexistent/tool", {}).code, -1);
}

TEST(Shell, FailedPmsetRootLogsOneLineInTheSystemsFormat)
{
    TempDir machine("quorvello-machine");
    writeText(machine / "usr/bin/sudo", "#!/bin/sh\necho 'sudo: a password is required' >&2\nexit 1\n",
              std::filesystem::perms(0755));
    ScopedEnv root("QUORVELLO_ROOT", machine.path().string());
    std::vector<std::string> lines;
    SystemLog::ScopedSink sink([&](std::string_view line) { lines.emplace_back(line); });

    EXPECT_FALSE(Shell::pmsetRoot({"-a", "disablesleep", "1"}));
    // The 1 before "failed" is pmset's argument; the one in parentheses is sudo's exit status,
    // followed by what it printed.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Quorvello: pmset -a disablesleep 1 failed (1): sudo: a password is required\n"}));
}

TEST(Shell, PmsetRootPassesItsArgumentsThroughSudo)
{
    TempDir machine("quorvello-machine");
    // The script writes its arguments to a file beside itself, where the test reads them.
    writeText(machine / "usr/bin/sudo", "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$(dirname \"$0\")/called\"\n",
              std::filesystem::perms(0755));
    ScopedEnv root("QUORVELLO_ROOT", machine.path().string());
    SystemLog::ScopedSink sink([](std::string_view line) { ADD_FAILURE() << line; });

    EXPECT_TRUE(Shell::pmsetRoot({"sleepnow"}));
    // With -n, sudo fails instead of asking for a password. pmset is named by its full path under
    // the temporary root.
    EXPECT_EQ(testing::readText(machine / "usr/bin/called"),
              "-n " + (machine / "usr/bin/pmset").string() + " sleepnow\n");
}

} // namespace
} // namespace quorvello
