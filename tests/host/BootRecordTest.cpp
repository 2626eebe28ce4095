#include "host/BootRecord.h"

#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempDir;
using testing::writeText;

const std::string boot = "4f6c8e2a-1b3d-4c5e-8f7a-9b0c1d2e3f40";
const std::string earlierBoot = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// The kernel's boot time now, and as it was an hour of clock steps earlier.
constexpr std::uint64_t kernel = 1'765'861'234;
constexpr std::uint64_t before = 1'765'857'634;

std::string line(const std::string& id, std::uint64_t seconds)
{
    return id + ' ' + std::to_string(seconds) + '\n';
}

// Makes a file (or anything else) in the place of the record.
using Plant = std::function<void(const fs::path& file)>;

void nothing(const fs::path&) {}

Plant text(std::string content, fs::perms mode = fs::perms(0600))
{
    return [content = std::move(content), mode](const fs::path& file) { writeText(file, content, mode); };
}

void pipe(const fs::path& file)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
}

void folder(const fs::path& file)
{
    writeText(file / "kept", line(boot, before));
}

void linked(const fs::path& file)
{
    writeText(file.string() + ".elsewhere", line(boot, before));
    fs::create_symlink(file.string() + ".elsewhere", file);
}

void anotherUsers(const fs::path& file)
{
    writeText(file, line(boot, before));
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
}

// The record is a regular file of this user's that nobody else may change, holding the line.
void expectGood(const fs::path& file, const std::string& expected, const std::string& what)
{
    struct stat status{};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0) << what;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << what;
    EXPECT_EQ(status.st_uid, ::geteuid()) << what;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << what;
    EXPECT_EQ(readText(file), expected) << what;
}

struct Case {
    const char* what;
    // The user's record, and the one kept where the record was before.
    Plant record;
    Plant earlier;
    std::uint64_t counted;
    // What the record holds afterwards.
    std::string left;
    // Whether the boot time counted is kept for the boot.
    bool recorded;
};

// Looked up twice, the second time after the kernel's boot time moved on: a record of the boot gives the same, and
// without one the kernel's counts each time, and the look says why none is kept. The record's folder is the user's
// own unless `shared`, when anyone may make names in it.
void check(const Case& c, bool shared = false)
{
    TempDir state, elsewhere;
    fs::permissions(state.path(), fs::perms(shared ? 0777 : 0700));
    const fs::path record = state / "boot";
    const fs::path earlier = elsewhere / "quorvello-boot-0";
    c.record(record);
    c.earlier(earlier);
    const BootRecord::Settled settled = BootRecord::settle(record, earlier, boot, kernel);
    EXPECT_EQ(settled.seconds, c.counted) << c.what;
    EXPECT_EQ(readText(record), c.left) << c.what;
    const BootRecord::Settled again = BootRecord::settle(record, earlier, boot, kernel + 7);
    EXPECT_EQ(again.seconds, c.recorded ? c.counted : kernel + 7) << c.what << ", looked up again";
    const bool folderThere = fs::exists(state.path());
    EXPECT_EQ(again.unkept, c.recorded || !folderThere ? "" : record.string() + ": others may write in its folder")
        << c.what;
    if (c.recorded)
        expectGood(record, c.left, c.what);
}

// The first process of a boot writes the boot time down, the kernel's or what the record kept before gave for the
// boot; every later one counts from it, whatever the clock did meanwhile. A record of another boot, or one that says
// nothing, is written anew.
TEST(BootRecord, EveryProcessOfABootCountsFromWhatItsFirstWroteDown)
{
    std::vector<Case> cases = {
        {"no record yet", nothing, nothing, kernel, line(boot, kernel), true},
        {"one written before a step of the clock", text(line(boot, before)), nothing, before, line(boot, before),
         true},
        {"one of an earlier boot", text(line(earlierBoot, before)), nothing, kernel, line(boot, kernel), true},
        {"an empty one", text(""), nothing, kernel, line(boot, kernel), true},
        {"one cut short", text(boot + " 17658"), nothing, kernel, line(boot, kernel), true},
        {"one of a time too far out for a time point", text(line(boot, 9'223'372'037)), nothing, kernel,
         line(boot, kernel), true},
        {"one beyond any number of seconds", text(boot + " 18446744073709551615\n"), nothing, kernel,
         line(boot, kernel), true},
        {"one before 1970", text(boot + " -5\n"), nothing, kernel, line(boot, kernel), true},
        {"none, where it was kept before one of this boot", nothing, text(line(boot, before)), before,
         line(boot, before), true},
        {"one of an earlier boot, where it was kept before one of this boot", text(line(earlierBoot, kernel)),
         text(line(boot, before)), before, line(boot, before), true},
        {"none, where it was kept before one of an earlier boot", nothing, text(line(earlierBoot, before)), kernel,
         line(boot, kernel), true},
        {"none, where it was kept before one that others may change", nothing,
         text(line(boot, before), fs::perms(0666)), kernel, line(boot, kernel), true},
        {"a link where it was kept before", nothing, linked, kernel, line(boot, kernel), true},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's, where it was kept before", nothing, anotherUsers, kernel,
                         line(boot, kernel), true});
    for (const Case& c : cases)
        check(c);
}

// In the user's own folder, where nobody else may make names, whatever stands at the record's name was put there by
// the user: it is replaced by a record, but not taken at its word unless it is a record nobody else may change.
TEST(BootRecord, InTheUsersOwnFolderAnythingElseAtItsNameBecomesARecord)
{
    std::vector<Case> cases = {
        {"a named pipe", pipe, nothing, kernel, line(boot, kernel), true},
        {"a folder", folder, nothing, kernel, line(boot, kernel), true},
        {"a link to a record", linked, nothing, kernel, line(boot, kernel), true},
        {"a record that others may change", text(line(boot, before), fs::perms(0620)), nothing, kernel,
         line(boot, kernel), true},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's record", anotherUsers, nothing, kernel, line(boot, kernel), true});
    for (const Case& c : cases)
        check(c);
}

// Where others may make names too, only a file of this user's that nobody else may change is taken, and anything
// else is left as it is. Where no record can be kept, each process counts from the kernel's boot time.
TEST(BootRecord, WhereOthersMayMakeNamesNothingSomeoneElseCouldHaveWrittenIsUsedOrTouched)
{
    std::vector<Case> cases = {
        {"a link to a record", linked, nothing, kernel, line(boot, before), false},
        {"a record that others may change", text(line(boot, before), fs::perms(0666)), nothing, kernel,
         line(boot, before), false},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, nothing, kernel, "", false},
        {"no folder", [](const fs::path& file) { fs::remove(file.parent_path()); }, nothing, kernel, "", false},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's record", anotherUsers, nothing, kernel, line(boot, before), false});
    for (const Case& c : cases)
        check(c, true);
}

// The process that keeps the record puts back the boot time it counts from, whatever stood there instead: the
// record gone, written anew from the kernel's boot time after a step of the clock, or something else in its place.
// Once found good, the record is looked at again only as a file: one removed or changed is put back all the same.
TEST(BootRecord, TheKeeperPutsItsOwnRecordBack)
{
    std::vector<Case> cases = {
        {"gone", nothing, nothing, before, line(boot, before), true},
        {"written anew after a step", text(line(boot, kernel)), nothing, before, line(boot, before), true},
        {"a named pipe", pipe, nothing, before, line(boot, before), true},
        {"a folder", folder, nothing, before, line(boot, before), true},
        {"a link to a record", linked, nothing, before, line(boot, before), true},
        {"the record, that others may change", text(line(boot, before), fs::perms(0620)), nothing, before,
         line(boot, before), true},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's record", anotherUsers, nothing, before, line(boot, before), true});
    for (const Case& c : cases) {
        TempDir state;
        const fs::path record = state / "boot";
        c.record(record);
        BootRecord::Keeper keeper(record, boot, before);
        EXPECT_EQ(keeper.keep(), "") << c.what;
        expectGood(record, c.left, c.what);
        EXPECT_EQ(keeper.keep(), "") << c.what << ", looked at again";
        expectGood(record, c.left, c.what);

        fs::permissions(record, fs::perms(0620));
        EXPECT_EQ(keeper.keep(), "") << c.what << ", then made writable by others";
        expectGood(record, c.left, c.what);
        keeper.keep();
        fs::remove(record);
        EXPECT_EQ(keeper.keep(), "") << c.what << ", then removed";
        expectGood(record, c.left, c.what);
    }
}

// Where it cannot put its record back, the keeper says why, and puts it back once it can.
TEST(BootRecord, TheKeeperSaysWhyItCannotKeepTheRecord)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's record and a folder nobody can change need root";
    TempDir shared;
    fs::permissions(shared.path(), fs::perms(0777));
    const fs::path foreign = shared / "boot";
    anotherUsers(foreign);
    EXPECT_EQ(BootRecord::Keeper(foreign, boot, kernel).keep(), foreign.string() + ": others may write in its folder");
    EXPECT_EQ(readText(foreign), line(boot, before));

    TempDir state;
    const fs::path record = state / "boot";
    BootRecord::Keeper keeper(record, boot, kernel);
    {
        testing::ImmutableFolder fixed(state.path());
        if (!fixed.set())
            GTEST_SKIP() << "the file system keeps no immutable flag";
        EXPECT_EQ(keeper.keep(), record.string() + ": Operation not permitted");
        EXPECT_EQ(BootRecord::settle(record, shared / "none", boot, kernel).unkept,
                  record.string() + ": Operation not permitted");
    }
    EXPECT_EQ(keeper.keep(), "");
    expectGood(record, line(boot, kernel), "once the folder can be changed");
}

} // namespace
} // namespace quorvello
