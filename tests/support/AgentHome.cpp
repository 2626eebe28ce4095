/*
 * Lays out agent folders and the fake tool below the directories given, and reads the tool's log
 * from the same home.
 */
#include "support/AgentHome.h"

#include "support/TempDir.h"

namespace quorvello::testing {

namespace fs = std::filesystem;

void installAgents(const fs::path& home, const fs::path& machineRoot)
{
    fs::create_directories(home / ".codex");
    fs::create_directories(home / ".local/bin");
    // Overwriting lets a second install into the same home succeed instead of throwing.
    fs::copy_file(QUORVELLO_FAKE_CLAUDE, home / ".local/bin/claude", fs::copy_options::overwrite_existing);
    fs::permissions(home / ".local/bin/claude", fs::perms(0755));
    fs::create_directories(machineRoot / "Applications/Claude.app/Contents");
}

std::string claudeCalls(const fs::path& home)
{
    return readText(home / "claude-calls");
}

} // namespace quorvello::testing
