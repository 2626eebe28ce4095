/*
 * Tests how Files reads, replaces, dates and rewrites files and makes folders, and how
 * ReservedFile takes its room before it writes. Each test works in a TempDir of its own, and
 * several compare the names in it before and after, so that a temporary file left behind shows.
 * The umask and the limit on file size hold for the whole process, so the tests that change them
 * also set them back.
 */
#include "core/Files.h"
#include "core/ReservedFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::readText;
using testing::writeText;

TEST(Files, ReadingARegularFileTakesOnlyThatUpToTheLimitAndNeverWaits)
{
    TempDir dir;
    writeText(dir / "text", "12345");
    // Opening a pipe plainly for reading waits until a writer comes, and none does here: a reader
    // that did so would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The device gives bytes without end, so a reader that went by size alone would answer EFBIG.
    // The EINVAL expected below shows that the kind of file is what counts.
    fs::create_symlink("/dev/zero", dir / "zeros");
    fs::create_symlink(dir / "text", dir / "link");
    writeText(dir / "sparse", "");
    // This is 4294967296 bytes, one more than 32 bits can count, so a size cut to 32 bits would
    // read as 0 and pass the limit.
    fs::resize_file(dir / "sparse", 4ull << 30);

    struct Case {
        const char* what;
        fs::path file;
        std::size_t limit;
        std::optional<std::string> content;
        int error;
    };
    const Case cases[] = {
        {"a regular file", dir / "text", 5, "12345", 0},
        {"a link to one", dir / "link", 5, "12345", 0},
        {"one byte too many", dir / "text", 4, std::nullopt, EFBIG},
        {"a missing file", dir / "missing", 5, std::nullopt, ENOENT},
        {"a named pipe without a writer", dir / "pipe", 5, std::nullopt, EINVAL},
        {"a link to a device", dir / "zeros", 5, std::nullopt, EINVAL},
        {"a sparse file of 4 GB", dir / "sparse", 16 << 20, std::nullopt, EFBIG},
        {"a file of /proc, which claims to be empty, beyond the limit", "/proc/self/maps", 10, std::nullopt, EFBIG},
    };
    for (const Case& c : cases) {
        // Cleared so that an error left by an earlier case can't pass for this one's. It is
        // compared only where no content came back, as a success says nothing about errno.
        errno = 0;
        EXPECT_EQ(Files::readRegular(c.file, c.limit), c.content) << c.what;
        if (!c.content) {
            EXPECT_EQ(errno, c.error) << c.what;
        }
    }
    // The size of a /proc file is given as 0, so its text comes only from reading on to the end. A
    // failure becomes "" here, which fails the check without touching an empty optional.
    EXPECT_TRUE(Files::readRegular("/proc/self/status", 1 << 20).value_or("").starts_with("Name:"));
}

// Lists the entries of one folder without going into those below it. The set puts them in order,
// so two listings compare equal whatever order the directory gives.
std::set<std::string> names(const fs::path& dir)
{
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        found.insert(entry.path().filename().string());
    return found;
}

// A replacement shows what it takes the place of, and leaves it in place when told not to keep it: a writer that has
// it open goes on writing it there. Told not to proceed, it leaves the target as it was without looking at it. What is
// no regular file is neither opened nor replaced; a link is replaced itself, and what it names neither shown nor
// touched. A failure names the file it concerns.
TEST(Files, AReplacementSeesWhatItReplacesAndLeavesWhatItIsNotToKeep)
{
    // keep and proceed are the answers that the callbacks give; written, error, shown and atTarget
    // are what must come of them. error and atTarget count only where nothing was written.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> place;
        bool keep;
        bool written;
        int error;
        // What keep() was shown; nothing: it was not asked.
        std::optional<std::optional<std::string>> shown;
        // The file a failure concerns: the target, else the temporary file beside it.
        bool atTarget = true;
        bool proceed = true;
    };
    // In the column for shown, std::optional<std::string>() fills the outer level and leaves the
    // inner one empty: keep() was asked and shown no content, as with a link. std::nullopt leaves
    // the outer level empty: keep() was not asked, as with a folder.
    const Case cases[] = {
        {"a file, kept", [](const fs::path& f) { writeText(f, "old"); }, true, true, 0, std::optional<std::string>("old")},
        {"a file, not kept", [](const fs::path& f) { writeText(f, "old"); }, false, false, EAGAIN,
         std::optional<std::string>("old")},
        {"a file, not to proceed with", [](const fs::path& f) { writeText(f, "old"); }, true, false, EAGAIN,
         std::nullopt, true, false},
        {"no file", [](const fs::path&) {}, true, true, 0, std::optional<std::string>()},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, true, false, EISDIR, std::nullopt},
        {"a named pipe without a writer", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, true, false, EINVAL,
         std::nullopt},
        {"a link to a file", [](const fs::path& f) { fs::create_symlink(f.string() + ".linked", f); }, true, true, 0,
         std::optional<std::string>()},
        {"a link to nothing", [](const fs::path& f) { fs::create_symlink(f.string() + ".none", f); }, true, true, 0,
         std::optional<std::string>()},
        {"a link in a loop", [](const fs::path& f) { fs::create_symlink(f, f); }, true, true, 0,
         std::optional<std::string>()},
        {"a folder where the temporary file goes",
         [](const fs::path& f) {
             // The folder takes the very name of the temporary file: the target, ".tmp" and the
             // process id. The replacement fails there, before keep() is asked, so the old file
             // stays and the failure names the temporary path.
             writeText(f, "old");
             fs::create_directory(f.string() + ".tmp" + std::to_string(::getpid()));
         },
         true, false, EISDIR, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path target = dir / "record";
        // Made before place() and in every case, so the link to a file has something to name and
        // its text can be checked afterwards.
        writeText(target.string() + ".linked", "linked");
        c.place(target);
        // Taken after place(), so that whatever the case put there counts as expected, even the
        // folder at the temporary name.
        const auto before = names(dir.path());
        // symlink_status() looks at the link itself. Following it would count a link to a file as
        // a file, and would end in an error for the link in a loop.
        const bool file = fs::is_regular_file(fs::symlink_status(target));
        const std::string content = file ? readText(target) : "";
        std::optional<std::optional<std::string>> shown;
        const auto result = Files::replaceSeeing(
            "new", target, 0600, 1024, [&] { return c.proceed; },
            [&](const std::optional<std::string>& was) {
                shown = was;
                return c.keep;
            });
        const bool written = result.done();
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(shown, c.shown);
        auto expectedNames = before;
        // This adds a name only where there was no file; elsewhere "record" is in the set already
        // and the insert changes nothing.
        if (written)
            expectedNames.insert("record");
        EXPECT_EQ(names(dir.path()), expectedNames) << "nothing left beside it";
        if (!written) {
            EXPECT_EQ(result.error, c.error);
            if (file) {
                EXPECT_EQ(readText(target), content) << "left as it was";
            }
            const fs::path temporary = target.string() + ".tmp" + std::to_string(::getpid());
            EXPECT_EQ(result.file, c.atTarget ? target : temporary);
        } else {
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(readText(target), "new");
            EXPECT_EQ(readText(target.string() + ".linked"), "linked");
        }
    }

    TempDir dir;
    const fs::path target = dir / "record";
    writeText(target, "");
    // The writer holds the file itself, not its name. Had the replacement put a new file under the
    // name, the text written below would go to the old one and be lost.
    std::FILE* writer = std::fopen(target.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    // The file is empty at this point, so keep() compares "" with "", gives false, and the
    // replacement stops with EAGAIN.
    EXPECT_EQ(Files::replaceSeeing(
                  "new", target, 0600, 1024, [] { return true; }, [](const auto& was) { return was != ""; })
                  .error,
              EAGAIN);
    std::fputs("{\"written\": \"on\"}", writer);
    std::fclose(writer);
    EXPECT_EQ(readText(target), "{\"written\": \"on\"}") << "the writer's file stayed in its place";
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"record"});
}

// A file's time is read to the nanosecond where a time point holds it; one dated farther out (touched to the year
// 2400, or before 1677) has none, rather than a time that overflowed.
TEST(Files, AModificationTimeIsReadOnlyWhereATimePointHoldsIt)
{
    TempDir dir;
    const fs::path file = dir / "dated";
    writeText(file, "");
    EXPECT_EQ(Files::modified(dir / "missing"), std::nullopt);
    // A time point counts nanoseconds in 64 bits and so ends about 9223372036.85 s from 1970 on
    // either side: 9223372036 fits, 9223372037 does not. 13569465600 is the first day of 2400.
    for (const long long seconds : {1740863045LL, 9223372036LL, 9223372037LL, 13569465600LL, -9223372037LL}) {
        SCOPED_TRACE(seconds);
        // Some file systems hold a smaller range of dates. Such a case is passed over with a note,
        // as it would say nothing about modified().
        if (!testing::dateAt(file, seconds)) {
            std::cout << "the file system keeps no time of " << seconds << " s\n";
            continue;
        }
        const auto time = Files::modified(file);
        if (seconds > 9223372036LL || seconds < -9223372036LL)
            EXPECT_EQ(time, std::nullopt);
        else
            EXPECT_EQ(time, Time(std::chrono::seconds(seconds)));
    }
}

TEST(Files, ARewrittenFileIsReplacedWholeWithExactlyItsModeWhateverTheUmask)
{
    const std::string spare = ".tmp" + std::to_string(::getpid());
    // A file created with 0600 under the mask 0277 comes out as 0400, so the exact mode must be
    // set apart from creation.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const fs::path target = dir / "alive";
        // This text and the one left in the spare file have 24 characters, a beat at most 17: a
        // rewrite that didn't cut the file would leave a tail.
        writeText(target, "an older and longer beat", fs::perms(0644));
        // What a process of the same pid left when it was killed inside a replacement.
        writeText(target.string() + spare, "half a beat that is long", fs::perms(0400));
        const mode_t old = ::umask(mask);
        std::vector<ino_t> files;
        {
            Files::Rewriter rewriter(target, 0600);
            // The last beat has 5 characters and goes into the file that held the second one, with
            // 17, so files that are used again must be cut too.
            for (const std::string beat : {"1700000000 4711 1", "1700000002 4711 1", "1700000004 4711 1", "9 1 1"}) {
                ASSERT_TRUE(rewriter.replace(beat));
                EXPECT_EQ(testing::readText(target), beat);
                struct stat status{};
                ASSERT_EQ(::stat(target.c_str(), &status), 0);
                EXPECT_EQ(status.st_mode & 07777, 0600u);
                // The inode number tells which file stands under the name, as the name itself
                // stays the same.
                files.push_back(status.st_ino);
            }
            // While the rewriter lives, its second file waits under the spare name for the next
            // replacement.
            EXPECT_EQ(names(dir.path()), (std::set<std::string>{"alive", "alive" + spare}));
        }
        ::umask(old);
        // Past the first two, which replace the files found, the two files trade names.
        EXPECT_EQ(files[2], files[0]) << "no new file after the first two";
        EXPECT_EQ(files[3], files[1]);
        EXPECT_EQ(names(dir.path()), std::set<std::string>{"alive"}) << "the target alone once the rewriter is gone";
    }

    TempDir dir;
    // The missing folder is not made on the way: replace() fails with ENOENT, and dir stays empty.
    Files::Rewriter nowhere(dir / "missing" / "alive", 0600);
    errno = 0;
    EXPECT_FALSE(nowhere.replace("1"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // Where the target goes between two replacements (a recovery), the next one makes it again.
    Files::Rewriter again(dir / "alive", 0600);
    ASSERT_TRUE(again.replace("1 2 3"));
    ASSERT_TRUE(again.replace("4 5 6"));
    // After two replacements the rewriter has both of its files. This takes one away, so trading
    // names is no longer enough and the target must be made anew.
    fs::remove(dir / "alive");
    ASSERT_TRUE(again.replace("7 8 9"));
    EXPECT_EQ(testing::readText(dir / "alive"), "7 8 9");
}

// A limit on the size of the files this process writes, which writing meets as it meets a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit is lowered. A process without privileges can't raise its hard limit
        // again, so the destructor could not undo a change to that one.
        const rlimit limit{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error that the tested code can handle.
        previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousSignal_);
    }
    // The destructor puts back what its object found; a copy would do that a second time, perhaps
    // over a limit set since.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousSignal_;
};

// Each folder missing on the way is made with exactly the mode asked, whatever the umask; those there already keep
// theirs, and a file in the way is no folder.
TEST(Files, FoldersAreMadeWithExactlyTheirModeWhateverTheUmask)
{
    TempDir dir;
    fs::create_directory(dir / "there");
    fs::permissions(dir / "there", fs::perms(0755));
    // With no mask at all, a folder made with a wide default mode would keep it, so the 0700 below
    // must come from createFolders() itself.
    const mode_t old = ::umask(0);
    EXPECT_TRUE(Files::createFolders(dir / "there/a/b"));
    EXPECT_TRUE(Files::createFolders(dir / "there/a/b")) << "made already";
    EXPECT_TRUE(Files::createFolders(dir / "wide", 0755));
    writeText(dir / "file", "");
    errno = 0;
    EXPECT_FALSE(Files::createFolders(dir / "file"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(Files::createFolders(dir / "file/below"));
    ::umask(old);
    // Gives 0 where stat fails, which matches none of the modes expected, so a missing folder
    // shows as a mismatch.
    const auto mode = [](const fs::path& path) {
        struct stat status{};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    EXPECT_EQ(mode(dir / "there"), 0755u);
    // The mode holds for the folder made on the way as well as for the last one.
    EXPECT_EQ(mode(dir / "there/a"), 0700u);
    EXPECT_EQ(mode(dir / "there/a/b"), 0700u);
    EXPECT_EQ(mode(dir / "wide"), 0755u);
}

TEST(ReservedFile, TakesItsRoomFirstThenReplacesTheFileWholeAndLeavesNothingElse)
{
    TempDir dir;
    const fs::path target = dir / "reply.json";
    writeText(target, "old");
    {
        // Held to the end of the block without a commit: its file must then go without touching
        // the target.
        const auto never = ReservedFile::reserve(target, 4096, 0600);
        ASSERT_TRUE(never);
        const auto reserved = ReservedFile::reserve(target, 4096, 0600);
        ASSERT_TRUE(reserved);
        // The three are reply.json and one file for each reservation, although both have the same
        // target.
        EXPECT_EQ(names(dir.path()).size(), 3u) << "each has a file of its own";
        EXPECT_EQ(readText(target), "old");
        EXPECT_TRUE(reserved->commit("new"));
        // A reservation serves one commit. The second is refused, and the target keeps "new".
        EXPECT_FALSE(reserved->commit("again"));
    }
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"reply.json"});

    // The limit lies between the two reservations: 4096 bytes can't be had, 1024 can. It holds to
    // the end of the test.
    const FileSizeLimit full(2048);
    EXPECT_FALSE(ReservedFile::reserve(target, 4096, 0600)) << "no room";
    const auto small = ReservedFile::reserve(target, 1024, 0600);
    ASSERT_TRUE(small);
    // These 4096 bytes go past both the 1024 reserved and the limit of 2048, so the write fails
    // partway and the target must keep its text.
    EXPECT_FALSE(small->commit(std::string(4096, 'x'))) << "more than the room on a full disk";
    EXPECT_EQ(readText(target), "new");
    // The reservation still exists here, so its file was removed by the failed commit, not by the
    // destructor.
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"reply.json"});
}

} // namespace
} // namespace quorvello
