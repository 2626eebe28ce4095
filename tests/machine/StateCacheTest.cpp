/*
 * Checks that a cached machine state is read again when the state behind it changes and not
 * otherwise, judged by the cache's own count of reads. Each test sets up a temporary machine,
 * takes a first answer through lid(), then changes the state from another process, from this one
 * or directly in the file system. lid() also turns a missing state into a word, so absence is
 * compared like any other answer.
 */
#include "machine/StateCache.h"

#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace quorvello {
namespace {

using testing::TempMachine;

namespace fs = std::filesystem;

// The lid as the cache's state has it: "closed", "open", or "none" without a state.
std::string lid(StateCache& cache)
{
    const auto state = cache.state();
    return !state ? "none" : state->clamshellClosed() ? "closed" : "open";
}

TEST(StateCache, ReadsTheStateAgainOnlyAfterItChanged)
{
    TempMachine machine;
    StateCache cache(machine.machine());
    ASSERT_EQ(lid(cache), "open");
    EXPECT_EQ(cache.reads(), 1U);
    for (int call = 0; call < 50; ++call)
        ASSERT_EQ(lid(cache), "open");
    EXPECT_EQ(cache.reads(), 1U);

    ASSERT_EQ(machine.control({"lid", "close"}).code, 0) << "another process replaces the state";
    EXPECT_EQ(lid(cache), "closed");
    EXPECT_EQ(cache.reads(), 2U);

    // The file is written here, but with the state it already holds, so the count has to stay at
    // 2.
    ASSERT_TRUE(machine.machine().write(machine.state()));
    EXPECT_EQ(lid(cache), "closed");
    EXPECT_EQ(cache.reads(), 2U) << "rewritten as it was";

    machine.machine().update([](MachineState& state) { state.json()["rootDomain"]["AppleClamshellState"] = false; });
    for (int call = 0; call < 50; ++call)
        ASSERT_EQ(lid(cache), "open") << "this process's own change";
    EXPECT_EQ(cache.reads(), 3U);
}

TEST(StateCache, FollowsTheStateFileAndItsFolderAway)
{
    TempMachine machine;
    StateCache cache(machine.machine());
    const MachineState fresh = machine.state();
    const fs::path folder = machine.machine().folder();
    ASSERT_EQ(lid(cache), "open");
    ASSERT_EQ(lid(cache), "open");

    // The order of the steps matters, as each starts from what the one before left on disk. The
    // streams truncate the file and are temporaries, so the new text is complete on disk before
    // the cache is asked.
    const struct {
        const char* step;
        std::function<void()> change;
        std::string expected;
    } steps[] = {
        {"state file removed", [&] { fs::remove(machine.machine().stateFile()); }, "none"},
        {"written again", [&] { machine.machine().write(fresh); }, "open"},
        {"no JSON", [&] { std::ofstream(machine.machine().stateFile()) << "{"; }, "none"},
        {"mended in place", [&] { std::ofstream(machine.machine().stateFile()) << fresh.json().dump(); }, "open"},
        {"folder removed", [&] { fs::remove_all(folder); }, "none"},
        {"folder back", [&] { machine.machine().write(fresh); }, "open"},
        {"folder moved away", [&] { fs::rename(folder, folder.string() + ".old"); }, "none"},
        {"another folder in its place", [&] { machine.machine().write(fresh); }, "open"},
    };
    for (const auto& [step, change, expected] : steps) {
        change();
        EXPECT_EQ(lid(cache), expected) << step;
        const auto reads = cache.reads();
        EXPECT_EQ(lid(cache), expected) << step;
        // After the two steps that take the folder away the count is left open; only the second
        // "none" is required there.
        if (fs::exists(folder)) {
            EXPECT_EQ(cache.reads(), reads) << step << ": no change, no read";
        }
    }
}

} // namespace
} // namespace quorvello
