#pragma once

#include "agents/ApproveJournal.h"
#include "agents/ClaudeSettings.h"

#include <string_view>

// The restore folder "approve-restore" in the state folder, from which the watchdog script puts the two tools'
// settings back when the app itself is gone. It holds a set of three files per tool ("claude", "codex"):
//   <name>.restored  what putting back writes to the file, with the file's permission bits (the script copies it);
//   <name>.sha       the SHA-256 of the file as "Approve everything" left it, 64 lowercase hex digits, no line end;
//   <name>.target    the file's absolute path with every link resolved, no line end.
// The script puts a file back only while its digest is still the one recorded.
namespace quorvello::AutoApprove {

// Removes the folder with everything in it. False when it is still there.
bool clearRestoreFolder();

// Writes the folder afresh after a successful turn-on, from the files as read back then: Claude Code's settings
// with their bytes, and Codex's config text (in the file that the record names). A tool gets no set when its file
// no longer holds what was read back, its put-back form cannot be made, or a file of its set cannot be written;
// no tool gets one when a leftover folder cannot be cleared. Reports nothing.
void saveShellRestore(const Journal& journal, const ClaudeSettings& claude, std::string_view codexText);

} // namespace quorvello::AutoApprove
