/*
 * Works out what Claude Code's settings and Codex's config become when our values are taken out,
 * and answers whether those values are present; it works on values in memory and writes no file.
 * Both restore functions take the present content and the journal, and replace a setting only
 * where it still matches ours. What permissionsBefore records is what restoredClaude later reads,
 * so the two have to change together.
 */
#include "agents/ApprovePutBack.h"

#include "agents/TOMLTop.h"
#include "core/JsonRead.h"

namespace quorvello::AutoApprove {

namespace {

// Sets the member to the value before, or removes it when there was none.
void putBack(Json& object, std::string_view key, const Json* before)
{
    // A null pointer means there was no member before; a pointer to a JSON null writes null back.
    if (before)
        object[std::string(key)] = *before;
    else
        object.erase(std::string(key));
}


// Whether the member is the text.
bool holdsText(const Json& object, std::string_view key, std::string_view text)
{
    const auto found = object.find(std::string(key));
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == text;
}

std::string putBackLine(std::string text, std::string_view key, std::string_view ours,
                        const std::optional<std::string>& before)
{
    return codexLineIs(text, key, ours) ? TOMLTop::set(text, key, before) : text;
}

} // namespace

bool claudeSaysBypass(const Json& settings)
{
    const auto permissions = settings.find("permissions");
    return permissions != settings.end() && permissions->is_object()
        && holdsText(*permissions, "defaultMode", ourClaudeMode);
}

bool claudeWasBypass(const Journal& journal)
{
    return journal.claudePermissions && holdsText(*journal.claudePermissions, "defaultMode", ourClaudeMode);
}

Json permissionsBefore(const Json& permissions)
{
    // Only "defaultMode" is kept: {"allow": [], "defaultMode": "plan"} becomes {"defaultMode":
    // "plan"}. An object without it becomes {}, which still tells restoredClaude that an object
    // was there.
    if (!permissions.is_object())
        return permissions;
    Json kept = Json::object();
    if (const Json* mode = JsonRead::anyMember(permissions, "defaultMode"))
        kept["defaultMode"] = *mode;
    return kept;
}

bool codexLineIs(std::string_view text, std::string_view key, std::string_view ours)
{
    return TOMLTop::line(text, key) == ours;
}

Json restoredClaude(Json settings, const Journal& journal)
{
    const Json* before = journal.claudePermissions ? &*journal.claudePermissions : nullptr;
    const bool wasObject = before && before->is_object();
    const Json* modeBefore = wasObject ? JsonRead::anyMember(*before, "defaultMode") : nullptr;
    // A "permissions" that is no object is not ours (turning on leaves an object there): it stays.
    if (const auto permissions = settings.find("permissions");
        permissions != settings.end() && permissions->is_object()) {
        // With "x" before, {"defaultMode": ours} becomes "x" again. Had an "allow" joined it, only
        // the mode would go, as "x" would overwrite the addition.
        if (holdsText(*permissions, "defaultMode", ourClaudeMode)) {
            // Turning on made an object of it for our mode, and nothing has joined it since.
            if (before && !wasObject && permissions->size() == 1)
                *permissions = *before;
            else
                putBack(*permissions, "defaultMode", modeBefore);
        }
        // The type is tested again because the step above may have put a non-object back. An
        // emptied object stays when there was an object before.
        if (permissions->is_object() && permissions->empty() && !wasObject)
            settings.erase(permissions);
    }
    // Only the boolean true counts as ours; false or a text stays.
    if (const auto skip = settings.find(std::string(claudeSkipKey)); skip != settings.end() && *skip == true)
        putBack(settings, claudeSkipKey, journal.claudeSkip ? &*journal.claudeSkip : nullptr);
    return settings;
}

std::string restoredCodex(std::string_view text, const Journal& journal)
{
    // The approval line is handled first and the sandbox line in its result. If either edit
    // throws, no half-restored text is returned.
    return putBackLine(putBackLine(std::string(text), codexApprovalKey, ourCodexApproval, journal.codexApproval),
                       codexSandboxKey, ourCodexSandbox, journal.codexSandbox);
}

} // namespace quorvello::AutoApprove
