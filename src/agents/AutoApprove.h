#pragma once

#include "agents/ApproveJournal.h"

#include <optional>
#include <string>
#include <string_view>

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

// On when the record exists; its line and its problem only while on. Reads the record once.
Status status();
// One line on when it ends; nothing when the record cannot be read.
std::optional<std::string> endsLine();
// What stopped putting the settings back; nothing while off or when nothing did. A record that cannot be read is
// "Its record is damaged".
std::optional<std::string> problem();

// The reason expiry() gives for a put-back that failed before and is tried again: no text for the person.
inline constexpr std::string_view retry = "retry";

// Why the window should end now, given whether agent work keeps the machine awake now: `retry` while a problem is
// stored; "Its time was up" at or after its end for a window that ends at a time, and for one that ends with the
// work whose work was seen and still goes on (a day is the most it gets); "No work started for a day" at or after
// its end when no work was seen; "The work finished" once seen work stops. Nothing while it goes on, for a window
// that ends only when turned off, and when the record cannot be read.
std::optional<std::string> expiry(bool holdingForWork, Time now);

// Records that work was seen, for a window that ends with the work, has no problem stored and has not seen work
// yet. A record that cannot be saved stays as it was, so the next check tries again.
void markWork();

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

// Puts back Claude Code's settings as the record says, when the file exists, and checks that our mode is gone. A
// file that turning on made is deleted again when putting back leaves nothing in it. Throws SetupError, EditError or
// the system's error.
void restoreClaude(const Journal& journal);
// The same for Codex's config, in the file that the record names; through a link, the link stays as it was.
void restoreCodex(const Journal& journal);

// What endUnwatched() did.
enum class Unwatched {
    // Nothing: off, a record that cannot be read, or a window that ends only when turned off.
    kept,
    // The window was ended and the settings put back.
    ended,
    // The window should have ended, but the settings could not be put back: the record stays, with its problem.
    failed,
};

// Ends a window that ends with the work or at a time when nobody is left to end it on time: at quit, and when the
// watchdog undoes the app's changes.
Unwatched endUnwatched();

} // namespace quorvello::AutoApprove
