/*
 * Checks the lock that lets one process at a time hold the app's place. AppLock::take returns a
 * descriptor that carries the lock until it is closed, while held and heldBy only ask. The flock
 * program plays the other process, waiting for the lock, being refused it or holding it.
 */
#include "platform/AppLock.h"

#include "platform/StateFiles.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace quorvello {
namespace {

using testing::runProgram;
using testing::TempHome;

TEST(AppLock, OneHolderAtATimeAndTheFileIsPrivate)
{
    TempHome home;
    EXPECT_FALSE(AppLock::held()) << "no file yet";
    UniqueFd held = AppLock::take();
    ASSERT_TRUE(held);
    EXPECT_TRUE(AppLock::held());
    struct stat info {};
    ASSERT_EQ(::stat(AppLock::file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    EXPECT_TRUE(AppLock::heldBy(::getpid()));
    // Refused even within one process, which a lock owned by the process, as fcntl's are, would
    // allow.
    EXPECT_FALSE(AppLock::take()) << "a second holder";
    {
        // A process waiting for the lock does not hold it.
        const testing::ChildProcess waiter({"/usr/bin/flock", "--no-fork", AppLock::file().string(), "/bin/sleep", "60"});
        // The arrow marks a blocked request in /proc/locks. Such a line carries a pid too, so
        // matching the pid alone would take the waiter for the holder.
        const std::string waiting = "-> FLOCK  ADVISORY  WRITE " + std::to_string(waiter.pid()) + " ";
        // Without this wait the next check could pass merely because the child had not asked for
        // the lock yet.
        ASSERT_TRUE(testing::eventually([&] { return testing::readText("/proc/locks").find(waiting) != std::string::npos; }))
            << testing::readText("/proc/locks");
        EXPECT_FALSE(AppLock::heldBy(waiter.pid()));
        EXPECT_TRUE(AppLock::heldBy(::getpid()));
    }
    EXPECT_EQ(runProgram({"/usr/bin/flock", "-n", AppLock::file().string(), "true"}).status, 1);
    EXPECT_EQ(::fcntl(held.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "children would keep the lock";

    held.reset();
    EXPECT_FALSE(AppLock::held());
    {
        // With --no-fork, flock becomes sleep in the same process, so the child's pid is the one
        // that holds the lock.
        const testing::ChildProcess holder({"/usr/bin/flock", "--no-fork", "-n", AppLock::file().string(), "/bin/sleep", "60"});
        EXPECT_TRUE(testing::eventually([] { return AppLock::held(); })) << "held by another process";
        EXPECT_TRUE(AppLock::heldBy(holder.pid()));
        EXPECT_FALSE(AppLock::heldBy(::getpid()));
    }
    EXPECT_TRUE(AppLock::take()) << "the lock ends with its descriptor";
    EXPECT_TRUE(std::filesystem::exists(AppLock::file()));
}

TEST(AppLock, ALinkInItsPlaceIsReplacedNotFollowed)
{
    TempHome home;
    testing::TempDir outside;
    // Called for its effect: the folder must be there before a link can be made in it.
    StateFiles::dir();
    std::filesystem::create_symlink(outside / "app.lock", AppLock::file());
    // With no mask, the 0600 checked below must come from take itself. The mask belongs to the
    // whole process, so it is put back at once.
    const mode_t oldMask = ::umask(0);
    EXPECT_TRUE(AppLock::take());
    ::umask(oldMask);
    // symlink_status and lstat do not follow links, so a link left in place would be seen as one.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside / "app.lock")));
    struct stat info {};
    ASSERT_EQ(::lstat(AppLock::file().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(AppLock, AFileThatCannotBeOpenedIsALockNotHeld)
{
    TempHome home;
    // A folder at the lock's own path cannot be opened as a file for writing; take must then
    // return an empty descriptor.
    std::filesystem::create_directories(AppLock::file());
    EXPECT_FALSE(AppLock::take());
}

} // namespace
} // namespace quorvello
