#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::runProgram;

const std::string usage = testing::readText(QUORVELLO_USAGE_GOLDEN);

TEST(CliProcess, TheExecutableWithCliFirstIsTheCommandLineTool)
{
    ASSERT_FALSE(usage.empty());
    for (const std::vector<std::string>& argv : {std::vector<std::string>{QUORVELLO_EXE, "cli", "--help"},
                                                 std::vector<std::string>{QUORVELLO_EXE, "cli"}}) {
        const auto result = runProgram(argv);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usage);
        EXPECT_EQ(result.err, "");
    }
}

TEST(CliProcess, ALinkNamedQuorvelloIsTheCommandLineToolWithoutADisplay)
{
    testing::TempDir dir;
    const auto link = dir / "quorvello";
    std::filesystem::create_symlink(QUORVELLO_EXE, link);
    // An agent may start the tool with little more than this environment.
    const std::vector<std::string> environment = {"HOME=" + dir.path().string(), "PATH=/usr/bin:/bin", "USER=nobody"};

    const auto bare = runProgram({link.string()}, "", environment);
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out, usage);

    const auto help = runProgram({link.string(), "cli", "help"}, "", environment);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);

    const auto unknown = runProgram({link.string(), "nap"}, "", environment);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "Unknown command 'nap'.\n\n" + usage);

    const auto usageError = runProgram({link.string(), "set", "battery_floor"}, "", environment);
    EXPECT_EQ(usageError.status, 2);
    EXPECT_EQ(usageError.out, "quorvello set <key> <value>\n");
    EXPECT_EQ(usageError.err, "");
}

} // namespace
} // namespace quorvello
