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
// The kernel's boot time now, and as it was an hour of clock steps earlier.
constexpr std::uint64_t kernel = 1'765'861'234;
constexpr std::uint64_t before = 1'765'857'634;

std::string line(const std::string& id, std::uint64_t seconds)
{
    return id + ' ' + std::to_string(seconds) + '\n';
}

struct Case {
    const char* what;
    std::function<void(const fs::path& record)> prepare;
    std::uint64_t counted;
    // What the record holds afterwards.
    std::string left;
};

// Looked up twice, the second time after the kernel's boot time moved on: a record of the boot gives the same, and
// without one the kernel's counts each time.
void check(const Case& c, bool recorded)
{
    TempDir folder;
    const fs::path record = folder / "quorvello-boot-0";
    c.prepare(record);
    EXPECT_EQ(BootRecord::settle(record, boot, kernel), c.counted) << c.what;
    EXPECT_EQ(readText(record), c.left) << c.what;
    EXPECT_EQ(BootRecord::settle(record, boot, kernel + 7), recorded ? c.counted : kernel + 7)
        << c.what << ", looked up again";
}

// The first process of a boot writes the kernel's boot time down; every later one counts from it, whatever the clock
// did meanwhile. A record of another boot, or one that says nothing, is written anew.
TEST(BootRecord, EveryProcessOfABootCountsFromWhatItsFirstWroteDown)
{
    const Case cases[] = {
        {"no record yet", [](const fs::path&) {}, kernel, line(boot, kernel)},
        {"one written before a step of the clock", [](const fs::path& record) { writeText(record, line(boot, before)); },
         before, line(boot, before)},
        {"one of an earlier boot",
         [](const fs::path& record) { writeText(record, line("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", before)); },
         kernel, line(boot, kernel)},
        {"an empty one", [](const fs::path& record) { writeText(record, ""); }, kernel, line(boot, kernel)},
        {"one cut short", [](const fs::path& record) { writeText(record, boot + " 17658"); }, kernel,
         line(boot, kernel)},
    };
    for (const Case& c : cases)
        check(c, true);
}

// A record in a place that all users share is taken only from a file of this user's that nobody else may change;
// anything else is left as it is, and the kernel's boot time counts.
TEST(BootRecord, NothingSomeoneElseCouldHaveWrittenIsUsedOrTouched)
{
    const auto foreign = [](const char* what, std::function<void(const fs::path&)> prepare, std::string left) {
        return Case{what, std::move(prepare), kernel, std::move(left)};
    };
    std::vector<Case> cases = {
        foreign("a link to a record",
                [](const fs::path& record) {
                    writeText(record.string() + ".elsewhere", line(boot, before));
                    fs::create_symlink(record.string() + ".elsewhere", record);
                },
                line(boot, before)),
        foreign("a record that others may change",
                [](const fs::path& record) { writeText(record, line(boot, before), fs::perms(0666)); },
                line(boot, before)),
        foreign("a folder", [](const fs::path& record) { fs::create_directory(record); }, ""),
        foreign("no place to write one", [](const fs::path& record) { fs::remove(record.parent_path()); }, ""),
    };
    if (::geteuid() == 0)
        cases.push_back(foreign("another user's record",
                                [](const fs::path& record) {
                                    writeText(record, line(boot, before));
                                    ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
                                },
                                line(boot, before)));
    for (const Case& c : cases)
        check(c, false);
}

} // namespace
} // namespace quorvello
