#pragma once

#include <optional>
#include <string>

// "Approve everything": Claude Code and Codex act without asking until the work finishes, a time, or until it is
// turned off. Its record is auto-approve.json in the state folder.
namespace quorvello::AutoApprove {

// Its state as the panel and the settings show it.
struct Status {
    bool on = false;
    // One line on when it ends.
    std::optional<std::string> endsLine;
    std::optional<std::string> problem;

    bool operator==(const Status&) const = default;
};

// The record exists: on, or still waiting to be put back.
bool isOn();
// One line on when it ends; nothing when the record cannot be read.
std::optional<std::string> endsLine();
// What stopped putting the settings back; nothing while off or when nothing did.
std::optional<std::string> problem();

// Puts Claude Code's and Codex's settings back from the record and deletes it; nothing without a record. Throws
// SetupError, keeping the record, when the settings could not be put back.
void turnOff();
// When "Approve everything" is on and its window ends with the work or at a time, turns it off and gives true
// only when the settings were put back; false, changing nothing, otherwise.
bool endUnwatched();

} // namespace quorvello::AutoApprove
