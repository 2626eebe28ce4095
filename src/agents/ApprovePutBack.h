#pragma once

#include "agents/ApproveJournal.h"
#include "core/Json.h"

#include <string>
#include <string_view>

// The values that "Approve everything" writes into Claude Code's settings and Codex's config, and the forms that
// putting them back writes. A setting is put back only while it still holds exactly our value: one the person or
// the tool has changed since is never overwritten.
namespace quorvello::AutoApprove {

// Claude Code: "defaultMode" inside the top-level "permissions" object, and the top-level skip key set true.
inline constexpr std::string_view ourClaudeMode = "bypassPermissions";
inline constexpr std::string_view claudeSkipKey = "skipDangerousModePermissionPrompt";
// Codex: the two top-level lines, each ours only while it is exactly this line.
inline constexpr std::string_view codexApprovalKey = "approval_policy";
inline constexpr std::string_view codexSandboxKey = "sandbox_mode";
inline constexpr std::string_view ourCodexApproval = R"(approval_policy = "never")";
inline constexpr std::string_view ourCodexSandbox = R"(sandbox_mode = "danger-full-access")";

// Whether Claude Code's "permissions" is an object whose "defaultMode" is ours.
bool claudeSaysBypass(const Json& settings);
// Whether it was so before turning on, as the record says.
bool claudeWasBypass(const Journal& journal);
// What the record keeps of Claude Code's "permissions" before turning on (Journal::claudePermissions).
Json permissionsBefore(const Json& permissions);
// Whether the config's top-level line of the key is exactly `ours`.
bool codexLineIs(std::string_view text, std::string_view key, std::string_view ours);

// Claude Code's settings as putting back leaves them: our "defaultMode" becomes the one before, of whatever type (or
// goes); a "permissions" that was no object and holds nothing but our mode becomes that value again, and one that
// there was none of goes when it is left empty; the skip key, when true, becomes the one before, of whatever type
// (or goes). Every other key stays as it is.
Json restoredClaude(Json settings, const Journal& journal);

// Codex's config as putting back leaves it: each of our two lines becomes the line before, or goes. Throws the
// refusals of TOMLTop::set (SetupError).
std::string restoredCodex(std::string_view text, const Journal& journal);

} // namespace quorvello::AutoApprove
