/*
 * Stands in for an agent by running a copy of dash named claude, which feeds a hook line its input
 * from one file and reports its status through another.
 */
#include "ClaudeHook.h"

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello::testing {

namespace fs = std::filesystem;

std::unique_ptr<ChildProcess> claudeRunningHook(const fs::path& folder, const std::string& line, const Json& input)
{
    const fs::path claude = folder / "claude";
    if (!fs::exists(claude))
        fs::copy_file("/bin/dash", claude);
    const fs::path inputFile = folder / "input.json";
    const fs::path done = folder / "done";
    writeText(inputFile, input.dump());
    // A status left by an earlier call in the same folder would end the wait below too soon.
    fs::remove(done);
    auto process = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/env", "-u", "QUORVELLO_ROOT", claude.string(), "-c",
        R"(/bin/sh -c "$1" < "$2"; echo $? > "$3"; sleep 60)", "claude", line, inputFile.string(), done.string()});
    EXPECT_TRUE(eventually([&] { return readText(done) == "0\n"; }, std::chrono::seconds(60))) << "the hook's status";
    return process;
}

} // namespace quorvello::testing
