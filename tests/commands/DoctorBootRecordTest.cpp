#include "commands/DoctorBootRecord.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvello {
namespace {

// What `doctor` makes of what it sees: the running app cannot keep the record only where it counts from another boot
// time than the record gives, and nothing can be written where the record is.
TEST(DoctorBootRecord, TheAppCannotKeepTheRecordWhereItCountsFromAnotherTimeAndNothingCanBeWritten)
{
    const std::string file = "/home/ada/Library/Application Support/Quorvello/boot";
    constexpr std::uint64_t start = 1'765'000'000'250'000;
    constexpr std::uint64_t anHourLater = start + 3'600'000'000;
    const struct {
        const char* what;
        std::optional<std::uint64_t> written;
        std::optional<std::uint64_t> counted;
        int unwritable;
        std::string told;
    } cases[] = {
        {"another time, a read-only folder", start, anHourLater, EROFS, file + ": Read-only file system"},
        {"another time, an immutable folder", anHourLater, start, EPERM, file + ": Operation not permitted"},
        {"another time, a folder not the user's to write", start, anHourLater, EACCES, file + ": Permission denied"},
        {"another time, a folder that can be written: the app puts its own back", start, anHourLater, 0, ""},
        {"the record's time, a read-only folder", start, start, EROFS, ""},
        {"no app holds the lock", std::nullopt, std::nullopt, EROFS, ""},
        {"the app could not read its own start", 0, start, EROFS, ""},
        {"the app's process cannot be read here", start, std::nullopt, EROFS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CLI::unkeptByTheApp({file, c.written, c.counted, c.unwritable}), c.told);
    }
}

} // namespace
} // namespace quorvello
