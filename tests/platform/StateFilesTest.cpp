/*
 * Checks the folder of small state files: where it lies, which modes its entries get, and what is
 * left after writes that succeed or fail. Writes go to a temporary file that is renamed over the
 * target, so the tests count the folder's entries to find leftovers. Several tests set the process
 * umask to 0 first, because a stricter one could hide a mode that was never set by the code, and
 * put it back afterwards. The home folder is new for each test.
 */
#include "platform/StateFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempHome;
using testing::writeText;

mode_t modeOf(const fs::path& file)
{
    struct stat info{};
    // A missing file gives 0, which no test expects, so it fails the comparison instead of passing
    // unnoticed.
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

long entryCount(const fs::path& dir)
{
    // Counts direct entries only, hidden ones included, so a forgotten temporary file shows up.
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

class StateFilesTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(StateFilesTest, FolderAndTheParentsItCreatesArePrivate)
{
    const fs::path dir = StateFiles::dir();
    EXPECT_EQ(dir, home.path() / "Library/Application Support/Quorvello");
    // The parents are checked too, since asking for the folder creates them when they are missing.
    for (const fs::path& created : {home.path() / "Library", home.path() / "Library/Application Support", dir})
        EXPECT_EQ(modeOf(created), 0700u) << created;
    EXPECT_EQ(StateFiles::file("alive"), dir / "alive");
}

TEST_F(StateFilesTest, InnerFolderIsPrivateAndMadeAgainWheneverMissing)
{
    const fs::path replies = StateFiles::folder("replies");
    EXPECT_EQ(replies, StateFiles::dir() / "replies");
    EXPECT_EQ(modeOf(replies), 0700u);

    // Removes the parents as well, so the next call must rebuild the whole chain and can't rely on
    // having made it before.
    fs::remove_all(home.path() / "Library");
    EXPECT_EQ(StateFiles::folder("replies"), replies);
    for (const fs::path& made : {home.path() / "Library", StateFiles::dir(), replies})
        EXPECT_EQ(modeOf(made), 0700u) << made;
}

TEST_F(StateFilesTest, PrivateDurableWriteIsNeverReadableByOthersEvenWhileWritten)
{
    const mode_t oldMask = ::umask(0);
    const fs::path target = StateFiles::file("touched.json");
    // Has to match the name that writeDurably uses: the target, ".tmp" and the process number.
    // With another name the loop below would see nothing, and the check on the count would fail.
    const fs::path temporary = target.string() + ".tmp" + std::to_string(::getpid());
    // 64 MiB keeps the writer busy long enough for the polling loop to catch the temporary file.
    const std::string big(64 << 20, 'x');

    std::atomic<bool> done = false;
    std::thread writer([&] {
        // EXPECT and not ASSERT: a failed ASSERT would return before done is set, and the loop
        // below would never end.
        EXPECT_TRUE(StateFiles::writeDurably(big, target, 0600));
        done = true;
    });
    int seen = 0;
    while (!done) {
        struct stat info{};
        // Failing here is normal before the file is created and after it is renamed.
        if (::stat(temporary.c_str(), &info) == 0) {
            ++seen;
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    }
    writer.join();
    ::umask(oldMask);
    EXPECT_GT(seen, 0) << "the temporary file was never seen";
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(fs::file_size(target), big.size());
}

TEST_F(StateFilesTest, DurableWriteReplacesContentAndMode)
{
    const fs::path target = StateFiles::file("safety.json");
    // The old mode 0644 differs from the 0600 asked for, so a write that kept the old file's mode
    // would be noticed.
    writeText(target, "old content", fs::perms(0644));
    ASSERT_TRUE(StateFiles::writeDurably("new", target, 0600));
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entryCount(StateFiles::dir()), 1) << "only the target is left";
}

TEST_F(StateFilesTest, FailedWritesLeaveNothingBehind)
{
    // The parent folder does not exist; a write reports that and does not create it.
    EXPECT_FALSE(StateFiles::writeDurably("x", StateFiles::dir() / "missing" / "file", 0600));
    EXPECT_FALSE(fs::exists(StateFiles::dir() / "missing"));

    // A folder in the target's place makes the rename fail after the temporary file was written.
    const fs::path blocked = StateFiles::file("config.json");
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(StateFiles::writeAtomically("{}", blocked));
    EXPECT_TRUE(fs::is_directory(blocked));
    // The one entry is the blocking folder, so the temporary file was cleaned up after the failed
    // rename.
    EXPECT_EQ(entryCount(StateFiles::dir()), 1);
}

TEST_F(StateFilesTest, TouchKeepsContentAndRemoveNeverFails)
{
    const fs::path marker = StateFiles::file("display-off");
    StateFiles::touch(marker);
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(readText(marker), "");

    writeText(marker, "1");
    // An hour-old time lets the check below tell a renewed time from one left as it was, while the
    // "1" shows that touching does not empty the file.
    fs::last_write_time(marker, fs::file_time_type::clock::now() - std::chrono::hours(1));
    StateFiles::touch(marker);
    EXPECT_EQ(readText(marker), "1");
    EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(marker), std::chrono::minutes(1));

    StateFiles::remove(marker);
    // The second call finds nothing to remove and must be harmless.
    StateFiles::remove(marker);
    EXPECT_FALSE(fs::exists(marker));
    // A folder with something in it has to go as well, which removing a single file could not do.
    fs::create_directories(StateFiles::file("approve-restore") / "x");
    StateFiles::remove(StateFiles::file("approve-restore"));
    EXPECT_FALSE(fs::exists(StateFiles::file("approve-restore")));
}

TEST_F(StateFilesTest, NothingPlantedInTheFolderIsFollowedAndEverythingIsPrivateWhateverTheUmask)
{
    const mode_t oldMask = ::umask(0);
    const fs::path folder = home.path() / "Library/Application Support/Quorvello";
    fs::create_directories(folder / "approve-restore");
    // Opens folders that already exist to everyone, so the modes checked at the end must come from
    // tightening them, not only from creating them.
    for (const fs::path& loose : {folder, folder / "approve-restore"})
        fs::permissions(loose, fs::perms::all);
    testing::TempDir outside;
    writeText(outside / "target", "someone's");
    // With a time an hour back, even a touch that followed the link without writing would show.
    const auto untouched = fs::last_write_time(outside / "target") - std::chrono::hours(1);
    fs::last_write_time(outside / "target", untouched);
    fs::create_symlink(outside / "target", folder / "hold");
    fs::create_directory(outside / "replies");
    fs::create_symlink(outside / "replies", folder / "replies");
    // folder() must replace this file with a real folder.
    writeText(folder / "agent-events", "a file in a folder's place");

    ASSERT_EQ(StateFiles::dir(), folder);
    EXPECT_TRUE(StateFiles::touch(folder / "hold"));
    EXPECT_TRUE(StateFiles::writeAtomically("{}", folder / "runtime.json"));
    for (const char* name : {"replies", "agent-events", "approve-restore"})
        StateFiles::folder(name);
    ::umask(oldMask);

    EXPECT_EQ(readText(outside / "target"), "someone's");
    EXPECT_EQ(fs::last_write_time(outside / "target"), untouched);
    EXPECT_TRUE(fs::is_empty(outside / "replies"));
    for (const char* name : {"", "replies", "agent-events", "approve-restore"}) {
        // symlink_status looks at the entry itself, so a planted link that still leads to a folder
        // would not pass.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / name))) << name;
        EXPECT_EQ(modeOf(folder / name), 0700u) << name;
    }
    for (const char* name : {"hold", "runtime.json"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
        EXPECT_EQ(modeOf(folder / name), 0600u) << name;
    }
}

TEST_F(StateFilesTest, ARecordThatCannotBeReadIsMovedAsideNeverOverAnother)
{
    const Time now = fromUnixSeconds(1'700'000'000.5);
    const fs::path runtime = StateFiles::file("runtime.json");
    // Opening a pipe for reading waits for a writer, so a record like this must be moved by name
    // without being opened.
    ASSERT_EQ(::mkfifo(runtime.c_str(), 0600), 0);
    // The half second is dropped: 1700000000.5 becomes 1700000000, placed before the extension.
    EXPECT_EQ(StateFiles::moveAside(runtime, now), "runtime.broken-1700000000.json");
    EXPECT_TRUE(fs::is_fifo(StateFiles::file("runtime.broken-1700000000.json")));
    EXPECT_FALSE(fs::exists(runtime));

    writeText(runtime, "second");
    // The same second gives the same name, so the call returns nothing and leaves the new record
    // where it is rather than replace the pipe.
    EXPECT_EQ(StateFiles::moveAside(runtime, now), std::nullopt) << "that name is taken within the second";
    EXPECT_EQ(readText(runtime), "second");
    EXPECT_TRUE(fs::is_fifo(StateFiles::file("runtime.broken-1700000000.json")));
}

} // namespace
} // namespace quorvello
