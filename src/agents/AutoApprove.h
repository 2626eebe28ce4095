#pragma once

// "Approve everything": Claude Code and Codex act without asking until its window ends.
namespace quorvello::AutoApprove {

// When "Approve everything" is on and its window ends with the work or at a time, turns it off and gives true
// only when the settings were put back; false, changing nothing, otherwise.
// Until "Approve everything" comes there is nothing to end: always false.
bool endUnwatched();

} // namespace quorvello::AutoApprove
