#pragma once

#include "commands/CliDispatch.h"
#include "core/Json.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvello::CLI {

// The words of `run [--reason text] -- <command> [args…]`: the reason, when the words give one before the first
// "--", and the command with its arguments.
struct RunWords {
    std::string reason;
    std::vector<std::string> command;

    bool operator==(const RunWords&) const = default;

    // Nothing when no command is left. Only a leading "--" is dropped; without a reason the reason is "Running "
    // followed by the command's first word.
    static std::optional<RunWords> read(std::span<const std::string> words);
};

// `run`: keeps the machine awake exactly as long as the command runs. A hold on this process first, so the machine
// is held from before the command starts, then one on the command's process, then this process's hold goes; the
// command's hold goes when it ends. Gives the command's exit status; a command ended by a signal ends this process
// by the same signal once the holds are released. 2 for a usage error, 127 when the command cannot be started.
int runWrapped(const Invocation& call);

// Ends the hold that a reply of `hold` names; a failed or empty reply ends nothing. The answer is not read.
void releaseHold(const Json& holdReply, const Sender& send);

} // namespace quorvello::CLI
