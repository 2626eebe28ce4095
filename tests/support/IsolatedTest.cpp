// The launcher that gives each test a process namespace of its own, run on small shell programs.
#include "core/Text.h"
#include "core/UniqueFd.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::eventually;
using testing::readText;
using testing::runProgram;
using testing::TempDir;

std::vector<std::string> isolated(const std::string& script)
{
    return {QUORVELLO_ISOLATED, "/bin/sh", "-c", script};
}

// Namespaces are made only by root; elsewhere the launcher runs the program as it is.
#define NEEDS_NAMESPACES()                                                                                             \
    if (::geteuid() != 0)                                                                                              \
    GTEST_SKIP() << "namespaces need root"

TEST(Isolated, TheProgramSeesOnlyItsOwnProcesses)
{
    NEEDS_NAMESPACES();
    ChildProcess outside;
    // Built-ins only: the launcher and the shell are all there is.
    const auto listed = runProgram(isolated("echo $$; for p in /proc/[0-9]*; do echo \"${p#/proc/}\"; done"));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "2\n1\n2\n");
}

TEST(Isolated, EndsAsTheProgramEnded)
{
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL}};
    for (const auto& c : cases)
        EXPECT_EQ(runProgram(isolated(c.script)).status, c.status) << c.script;
    EXPECT_EQ(runProgram({QUORVELLO_ISOLATED, "/nonexistent/program"}).status, 127);
}

TEST(Isolated, PassesOnTheSignalsThatStopATest)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        ChildProcess launcher(isolated("trap 'echo stopped > " + Text::shellQuoted((dir / "trap").string())
                                       + "; exit 7' HUP INT TERM; touch " + Text::shellQuoted((dir / "ready").string())
                                       + "; while :; do sleep 0.01; done"));
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "ready"); }));
        launcher.signal(number);
        EXPECT_EQ(launcher.exitStatus(), 7) << number;
        EXPECT_EQ(readText(dir / "trap"), "stopped\n") << number;
    }
}

TEST(Isolated, CollectsTheProcessesLeftToIt)
{
    NEEDS_NAMESPACES();
    TempDir dir;
    const std::string orphan = Text::shellQuoted((dir / "orphan").string());
    // The inner shell ends at once; its child, left to the launcher, ends a little later and must not stay behind as
    // an ended process that nobody collects.
    const auto done = runProgram(isolated("sh -c 'sleep 0.1 & echo $! > '" + Text::shellQuoted(orphan)
                                          + "; read pid < " + orphan
                                          + "; n=0; while [ -e /proc/$pid ] && [ $n -lt 500 ]; do sleep 0.01; "
                                            "n=$((n+1)); done; [ ! -e /proc/$pid ]"));
    EXPECT_EQ(done.status, 0) << done.err;
}

TEST(Isolated, NothingTheProgramStartedOutlivesIt)
{
    NEEDS_NAMESPACES();
    TempDir dir;
    const std::string lock = (dir / "lock").string();
    const std::string ready = Text::shellQuoted((dir / "ready").string());
    // A process of a session of its own, holding a lock, left running when the program ends.
    const auto done = runProgram(isolated("setsid flock " + Text::shellQuoted(lock) + " sh -c 'touch '" + ready
                                          + "'; sleep 60' </dev/null >/dev/null 2>&1 & while [ ! -e " + ready
                                          + " ]; do sleep 0.01; done"));
    ASSERT_EQ(done.status, 0) << done.err;
    const UniqueFd file(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    EXPECT_EQ(::flock(file.get(), LOCK_EX | LOCK_NB), 0) << "the lock's holder still runs";
}

} // namespace
} // namespace quorvello
