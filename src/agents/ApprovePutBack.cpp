#include "agents/ApprovePutBack.h"

#include "agents/TOMLTop.h"

namespace quorvello::AutoApprove {

namespace {

// Sets the member to the value before, or removes it when there was none.
template <typename T>
void putBack(Json& object, std::string_view key, const std::optional<T>& before)
{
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

bool codexLineIs(std::string_view text, std::string_view key, std::string_view ours)
{
    return TOMLTop::line(text, key) == ours;
}

Json restoredClaude(Json settings, const Journal& journal)
{
    // A "permissions" that is no object is not ours (turning on leaves an object there): it stays.
    if (const auto permissions = settings.find("permissions");
        permissions != settings.end() && permissions->is_object()) {
        if (holdsText(*permissions, "defaultMode", ourClaudeMode))
            putBack(*permissions, "defaultMode", journal.claudeMode);
        if (permissions->empty())
            settings.erase(permissions);
    }
    if (const auto skip = settings.find(std::string(claudeSkipKey)); skip != settings.end() && *skip == true)
        putBack(settings, claudeSkipKey, journal.claudeSkip);
    return settings;
}

std::string restoredCodex(std::string_view text, const Journal& journal)
{
    return putBackLine(putBackLine(std::string(text), codexApprovalKey, ourCodexApproval, journal.codexApproval),
                       codexSandboxKey, ourCodexSandbox, journal.codexSandbox);
}

} // namespace quorvello::AutoApprove
