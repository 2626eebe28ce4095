#include "host/BootRecord.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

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
// without one the kernel's counts each time.
void check(const Case& c)
{
    TempDir state, shared;
    const fs::path record = state / "boot";
    const fs::path earlier = shared / "quorvello-boot-0";
    c.record(record);
    c.earlier(earlier);
    EXPECT_EQ(BootRecord::settle(record, earlier, boot, kernel), c.counted) << c.what;
    EXPECT_EQ(readText(record), c.left) << c.what;
    EXPECT_EQ(BootRecord::settle(record, earlier, boot, kernel + 7), c.recorded ? c.counted : kernel + 7)
        << c.what << ", looked up again";
}

// The first process of a boot writes the boot time down, the kernel's or what the record kept before gave for the
// boot; every later one counts from it, whatever the clock did meanwhile. A record of another boot, or one that says
// nothing, is written anew.
TEST(BootRecord, EveryProcessOfABootCountsFromWhatItsFirstWroteDown)
{
    const Case cases[] = {
        {"no record yet", nothing, nothing, kernel, line(boot, kernel), true},
        {"one written before a step of the clock", text(line(boot, before)), nothing, before, line(boot, before),
         true},
        {"one of an earlier boot", text(line(earlierBoot, before)), nothing, kernel, line(boot, kernel), true},
        {"an empty one", text(""), nothing, kernel, line(boot, kernel), true},
        {"one cut short", text(boot + " 17658"), nothing, kernel, line(boot, kernel), true},
        {"none, where it was kept before one of this boot", nothing, text(line(boot, before)), before,
         line(boot, before), true},
        {"one of an earlier boot, where it was kept before one of this boot", text(line(earlierBoot, kernel)),
         text(line(boot, before)), before, line(boot, before), true},
        {"none, where it was kept before one of an earlier boot", nothing, text(line(earlierBoot, before)), kernel,
         line(boot, kernel), true},
        {"none, where it was kept before one that others may change", nothing,
         text(line(boot, before), fs::perms(0666)), kernel, line(boot, kernel), true},
    };
    for (const Case& c : cases)
        check(c);
}

// Only a file of this user's that nobody else may change is taken, at either place; anything else is left as it
// is. Where no record can be kept, each process counts from the kernel's boot time.
TEST(BootRecord, NothingSomeoneElseCouldHaveWrittenIsUsedOrTouched)
{
    const auto linked = [](const fs::path& file) {
        writeText(file.string() + ".elsewhere", line(boot, before));
        fs::create_symlink(file.string() + ".elsewhere", file);
    };
    const auto anotherUsers = [](const fs::path& file) {
        writeText(file, line(boot, before));
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    };
    std::vector<Case> cases = {
        {"a link to a record", linked, nothing, kernel, line(boot, before), false},
        {"a record that others may change", text(line(boot, before), fs::perms(0666)), nothing, kernel,
         line(boot, before), false},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, nothing, kernel, "", false},
        {"no state folder", [](const fs::path& file) { fs::remove(file.parent_path()); }, nothing, kernel, "",
         false},
        {"a link where it was kept before", nothing, linked, kernel, line(boot, kernel), true},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's record", anotherUsers, nothing, kernel, line(boot, before), false});
        cases.push_back({"another user's, where it was kept before", nothing, anotherUsers, kernel,
                         line(boot, kernel), true});
    }
    for (const Case& c : cases)
        check(c);
}

} // namespace
} // namespace quorvello
