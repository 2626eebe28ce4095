/*
 * Checks when the heartbeat file counts as a sign of a living app. A full beat holds the second it
 * was written, the pid and that process's start time; it counts while it is recent, or shortly
 * after a wake, and while the process is still the one that wrote it. A file in another form can
 * be judged only by its modification time. Clock and wake time are faked, but the processes,
 * signals and lock are real.
 */
#include "platform/Heartbeat.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/AppLock.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::readText;
using testing::TempHome;
using testing::writeText;

class HeartbeatTest : public ::testing::Test {
protected:
    // Whole seconds of the virtual now, which lies a quarter second past them.
    long long nowSeconds() const { return static_cast<long long>(std::floor(unixSeconds(clock.now()))); }

    // "alive" as written `age` seconds ago.
    void beatFrom(long long age, pid_t pid, std::uint64_t start) const
    {
        writeText(Heartbeat::file(),
                  std::to_string(nowSeconds() - age) + " " + std::to_string(pid) + " " + std::to_string(start));
        // Makes the file's own time agree with the written age, so that a case does not hold two
        // different ages.
        modifiedAgo(std::chrono::seconds(age));
    }
    void modifiedAgo(Duration age) const
    {
        // The system would stamp the file with real time, while the tests run on virtual time. For
        // an age of 0 this gives 1,700,000,000 s and 250,000,000 ns; the access time is left
        // alone.
        const auto nanos = std::chrono::nanoseconds((clock.now() - age).time_since_epoch()).count();
        const timespec times[2] = {{0, UTIME_OMIT}, {nanos / 1'000'000'000, nanos % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Heartbeat::file().c_str(), times, 0), 0);
    }
    void wokeAgo(std::optional<long long> age)
    {
        sysctl.wakeSeconds = age ? std::optional<double>(nowSeconds() - *age) : std::nullopt;
    }

    TempHome home;
    // The quarter second shows that a beat writes whole seconds, cut off: 1700000000.
    VirtualLoop clock{fromUnixSeconds(1'700'000'000.25)};
    FakeSysctl sysctl;
    ScopedHost host{{.clock = &clock, .sysctl = &sysctl}};
    const pid_t self = ::getpid();
    const std::uint64_t selfStart = Procs::startTime(::getpid()).value();
};

TEST_F(HeartbeatTest, ABeatNamesThisProcessAndIsAlive)
{
    EXPECT_FALSE(Heartbeat::appIsAlive()) << "no heartbeat";
    Heartbeat::Beater().beat();
    EXPECT_EQ(readText(Heartbeat::file()), "1700000000 " + std::to_string(self) + " " + std::to_string(selfStart));
    EXPECT_TRUE(Heartbeat::appIsAlive());
}

// A process that does nothing but beat, from its start until it is killed (as this test ends at the latest).
struct Beating {
    // The fork happens while the object is being built. The parent gets the child's pid and leaves
    // the constructor; the child sees 0 and stays in its loop, so it never goes on into the test.
    pid_t pid = ::fork();

    Beating()
    {
        if (pid != 0)
            return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        Heartbeat::Beater heart;
        for (;;)
            heart.beat();
    }
    ~Beating() { kill(); }
    void kill()
    {
        // A failed fork leaves -1, and kill() with -1 would signal every process it may reach.
        // `ended` keeps the destructor from signalling a pid that was already reaped and may
        // belong to another process.
        if (pid <= 0 || ended)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ended = true;
    }

    bool ended = false;
};

TEST_F(HeartbeatTest, ReadersSeeOnlyWholeBeatsAndAKillLeavesOneThatIsNotAlive)
{
    Beating beating;
    ASSERT_GT(beating.pid, 0);
    // The child has its own copy of the virtual clock, which stands still, so each of its beats
    // has the same text and any other content is a torn one.
    const std::string beat =
        "1700000000 " + std::to_string(beating.pid) + " " + std::to_string(Procs::startTime(beating.pid).value());
    int whole = 0;
    // Ends after 3,000 whole beats; the limit on reads keeps the test from hanging if the child
    // never beats.
    for (int reads = 0; reads < 100'000 && whole < 3'000; ++reads) {
        const std::string text = readText(Heartbeat::file());
        // An empty text is accepted only until the first beat was seen. Later it would mean that a
        // reader caught the file while it was being replaced.
        if (text.empty() && whole == 0)
            continue; // before the first beat
        ASSERT_EQ(text, beat) << "after " << whole << " whole beats";
        ++whole;
    }
    ASSERT_EQ(whole, 3'000);

    beating.kill();
    EXPECT_EQ(readText(Heartbeat::file()), beat);
    // The beat is still 0 s old on the virtual clock, so only the missing process can make this
    // false.
    EXPECT_FALSE(Heartbeat::appIsAlive());
    // A kill inside a beat leaves its temporary file beside it, and nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(StateFiles::dir()))
        EXPECT_TRUE(entry.path() == Heartbeat::file()
                    || entry.path().filename() == "alive.tmp" + std::to_string(beating.pid))
            << entry.path();
}

TEST_F(HeartbeatTest, ABeatIsAliveWhileFreshOrJustAfterAWake)
{
    struct Case {
        long long age;
        std::optional<long long> wokeAgo;
        bool alive;
    };
    // Alone, a beat lasts until just under 120 s. After a wake less than 180 s ago an older one
    // still counts, as the app could not beat during sleep: 3,600 s old is alive 10 s after a
    // wake, but 120 s old is not 180 s after one.
    for (const Case& c : {Case{0, {}, true}, Case{119, {}, true}, Case{120, {}, false}, Case{120, 179, true},
                          Case{120, 180, false}, Case{3600, 10, true}}) {
        SCOPED_TRACE(::testing::Message() << "beat " << c.age << " s old, woke " << c.wokeAgo.value_or(-1));
        wokeAgo(c.wokeAgo);
        beatFrom(c.age, self, selfStart);
        EXPECT_EQ(Heartbeat::appIsAlive(), c.alive);
    }
}

TEST_F(HeartbeatTest, OnlyTheProcessThatBeatCountsNeverAStartOfZero)
{
    // A beat of age 0 and a wake right now rule out age as the reason for the failures below.
    wokeAgo(0);
    beatFrom(0, self, 0);
    EXPECT_FALSE(Heartbeat::appIsAlive()) << "start 0";

    ChildProcess child;
    const std::uint64_t childStart = Procs::startTime(child.pid()).value();
    beatFrom(0, child.pid(), childStart + 1);
    EXPECT_FALSE(Heartbeat::appIsAlive()) << "its pid now belongs to another process";
    beatFrom(0, child.pid(), childStart);
    EXPECT_TRUE(Heartbeat::appIsAlive());
    child.kill();
    EXPECT_FALSE(Heartbeat::appIsAlive()) << "the process is gone";
}

// The process that holds the app's lock is the app that beat, though this process counts its start time from another
// boot time (a boot record that the app could not keep, after a step of the clock); a process that took over the pid
// of an app gone holds no lock of its, and a start of 0 is never alive.
TEST_F(HeartbeatTest, TheProcessHoldingTheAppsLockIsTheAppThatBeatWhateverItsStartTime)
{
    StateFiles::dir();
    // With --no-fork, flock becomes the sleep program instead of starting it, so app.pid() is
    // itself the holder of the lock.
    const ChildProcess app({"/usr/bin/flock", "--no-fork", "-n", AppLock::file().string(), "/bin/sleep", "60"});
    // The child takes the lock at some moment after it was started, so the test has to wait for
    // it.
    ASSERT_TRUE(testing::eventually([&] { return AppLock::heldBy(app.pid()); }));
    const std::uint64_t appStart = Procs::startTime(app.pid()).value();
    const ChildProcess other;
    const std::uint64_t otherStart = Procs::startTime(other.pid()).value();
    EXPECT_FALSE(AppLock::heldBy(other.pid()));

    struct Case {
        const char* what;
        pid_t pid;
        std::uint64_t start;
        long long age;
        bool alive;
    };
    // Start times count microseconds, so 3'600'000'000 is one hour. The lock excuses a wrong start
    // time, but neither a beat of 120 s nor a start of 0. Without the lock, a difference of 1 is
    // enough to fail.
    const Case cases[] = {
        {"the app, counted an hour later", app.pid(), appStart + 3'600'000'000, 0, true},
        {"the app, counted an hour earlier", app.pid(), appStart - 3'600'000'000, 119, true},
        {"the app, its beat too old", app.pid(), appStart + 3'600'000'000, 120, false},
        {"the app, with a start of 0", app.pid(), 0, 0, false},
        {"another process under the pid", other.pid(), otherStart + 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beatFrom(c.age, c.pid, c.start);
        EXPECT_EQ(Heartbeat::appIsAlive(), c.alive);
    }
}

TEST_F(HeartbeatTest, AHeartbeatInAnotherFormCountsByItsModificationTime)
{
    // None of these texts has all three fields, so no process can be checked. The limit is tighter
    // than for a full beat: 60 s passes and 100 s does not.
    for (const char* text : {"1700000000 4711", "alive", ""}) {
        SCOPED_TRACE(text);
        writeText(Heartbeat::file(), text);
        modifiedAgo(60s);
        EXPECT_TRUE(Heartbeat::appIsAlive());
        modifiedAgo(100s);
        EXPECT_FALSE(Heartbeat::appIsAlive());
    }
}

TEST_F(HeartbeatTest, TheLastWakeIsAWholePositiveSecond)
{
    sysctl.wakeSeconds = 1'700'000'123.9;
    EXPECT_EQ(Heartbeat::lastWake(), fromUnixSeconds(1'700'000'123));
    // 0.5 becomes 0 once cut to whole seconds and so is not positive; NaN and 1e300 fit no whole
    // second at all.
    for (double unusable : {0.0, -5.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        sysctl.wakeSeconds = unusable;
        EXPECT_FALSE(Heartbeat::lastWake()) << unusable;
    }
    sysctl.wakeSeconds.reset();
    EXPECT_FALSE(Heartbeat::lastWake());
}

} // namespace
} // namespace quorvello
