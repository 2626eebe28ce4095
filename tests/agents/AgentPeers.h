#pragma once

#include "core/Json.h"
#include "support/PythonReaders.h"
#include "support/RunProgram.h"

#include <filesystem>
#include <string>
#include <vector>

// The outside programs that read the agents' files in these tests: the Codex and Claude Code command-line tools,
// run with the network cut, and Python's own readers (PythonReaders.h).
namespace quorvello::testing {

// Whether this process may cut a program off the network (root only).
bool canCutNetwork();

// Codex, cut off the network, on the config text in a folder of its own below `home` (it writes beside its config).
ProgramResult codex(const std::filesystem::path& home, const std::string& run, const std::string& config,
                    const std::vector<std::string>& arguments);
// What Codex tells its model about approvals and the sandbox, from `codex debug prompt-input`.
std::string codexPermissions(const ProgramResult& promptInput);

// `claude doctor` on a terminal of its own (it lists invalid settings only on one), cut off the network, with
// `home` as its HOME: what it printed.
std::string claudeDoctor(const std::filesystem::path& home);

} // namespace quorvello::testing
