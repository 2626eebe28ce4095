#pragma once

#include "agents/ApproveJournal.h"

#include <optional>
#include <string>

// "Approve everything": Claude Code and Codex act without asking until the work finishes, a time, or until it is
// turned off. Its record is auto-approve.json in the state folder (ApproveJournal.h); the watchdog script's copies
// are in approve-restore (ApproveRestoreFiles.h).
namespace quorvello::AutoApprove {

// Its state as the panel and the settings show it.
struct Status {
    bool on = false;
    // One line on when it ends.
    std::optional<std::string> endsLine;
    std::optional<std::string> problem;

    bool operator==(const Status&) const = default;
};

// One line on when it ends; nothing when the record cannot be read.
std::optional<std::string> endsLine();
// What stopped putting the settings back; nothing while off or when nothing did.
std::optional<std::string> problem();

// Lets Claude Code and Codex act without asking: Claude Code's permission mode "bypassPermissions" with its warning
// switched off, Codex's approvals "never" in a full-access sandbox; `hours` (8 when not given) counts only when it
// ends at a time. Writes the record first, checks that the change stuck by reading both files back, and then
// writes the watchdog script's copies. Nothing happens when it is on already. A failure before the record is
// written changes nothing; after it, turning off rolls back what was done. Throws SetupError, EditError or the
// system's error.
void turnOn(Ends ends, std::optional<double> hours = std::nullopt);

// Puts Claude Code's and Codex's settings back from the record (both, with nothing to put back in place of our
// values, when it cannot be read), checks them, then deletes the copies and the record; nothing without a record.
// When a tool could not be put back, keeps the record with its failure as the problem, only that tool still marked
// touched, and throws SetupError.
void turnOff();

// Puts back Claude Code's settings as the record says, when the file exists, and checks that our mode is gone.
// Throws SetupError, EditError or the system's error.
void restoreClaude(const Journal& journal);
// The same for Codex's config, in the file that the record names.
void restoreCodex(const Journal& journal);

// When "Approve everything" is on and its window ends with the work or at a time, turns it off and gives true
// only when the settings were put back; false, changing nothing, otherwise.
bool endUnwatched();

} // namespace quorvello::AutoApprove
