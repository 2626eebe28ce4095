#include "core/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeText;

TEST(Files, ReadingARegularFileTakesOnlyThatUpToTheLimitAndNeverWaits)
{
    TempDir dir;
    writeText(dir / "text", "12345");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zeros");
    fs::create_symlink(dir / "text", dir / "link");
    writeText(dir / "sparse", "");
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
        errno = 0;
        EXPECT_EQ(Files::readRegular(c.file, c.limit), c.content) << c.what;
        if (!c.content) {
            EXPECT_EQ(errno, c.error) << c.what;
        }
    }
    EXPECT_TRUE(Files::readRegular("/proc/self/status", 1 << 20).value_or("").starts_with("Name:"));
}

} // namespace
} // namespace quorvello
