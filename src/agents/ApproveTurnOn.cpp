// Turning "Approve everything" on: the record first, then both tools' files, each compare-and-swap, then a reading
// back of both and the watchdog script's copies.
#include "agents/ApprovePutBack.h"
#include "agents/ApproveRestoreFiles.h"
#include "agents/AutoApprove.h"
#include "agents/CodexConfig.h"
#include "agents/ForeignFile.h"
#include "agents/TOMLTop.h"
#include "core/JsonRead.h"
#include "host/Host.h"
#include "platform/Setup.h"

#include <exception>

namespace quorvello::AutoApprove {

namespace {

namespace fs = std::filesystem;

// When a window that starts now ends by itself: a day after for the work (when none is seen), the hours given
// (8 by default) for a time, never for manual.
std::optional<Time> endOf(Ends ends, std::optional<double> hours, Time now)
{
    switch (ends) {
    case Ends::work:
        return fromUnixSeconds(unixSeconds(now) + 86'400);
    case Ends::time:
        return fromUnixSeconds(unixSeconds(now) + hours.value_or(8) * 3'600);
    case Ends::manual:
        return std::nullopt;
    }
    return std::nullopt;
}

// The record of what the two files hold before they are changed.
Journal journalOf(const Json& claude, std::string_view codex, const fs::path& codexConfig, Ends ends,
                  std::optional<double> hours)
{
    const Time now = Host::current().clock->now();
    Journal journal;
    if (const Json* permissions = JsonRead::anyMember(claude, "permissions"))
        journal.claudePermissions = permissionsBefore(*permissions);
    if (const Json* skip = JsonRead::anyMember(claude, claudeSkipKey))
        journal.claudeSkip = *skip;
    journal.codexApproval = TOMLTop::line(codex, codexApprovalKey);
    journal.codexSandbox = TOMLTop::line(codex, codexSandboxKey);
    journal.codexPath = codexConfig.string();
    journal.ends = ends;
    journal.endsAt = endOf(ends, hours, now);
    journal.since = now;
    return journal;
}

// Claude Code's settings with our mode in "permissions" (made an object when it is none) and the skip key true.
Json withOurMode(Json settings)
{
    Json& permissions = settings["permissions"];
    if (!permissions.is_object())
        permissions = Json::object();
    permissions["defaultMode"] = ourClaudeMode;
    settings[std::string(claudeSkipKey)] = true;
    return settings;
}

std::string withOurLines(std::string_view codex)
{
    const std::string approval = TOMLTop::set(codex, codexApprovalKey, std::string(ourCodexApproval));
    return TOMLTop::set(approval, codexSandboxKey, std::string(ourCodexSandbox));
}

} // namespace

void turnOn(Ends ends, std::optional<double> hours)
{
    if (isOn())
        return;
    const ClaudeSettings claude = readClaude(false);
    const fs::path codexConfig = fs::absolute(codexURL());
    const std::string codex = readCodex(codexConfig);
    TOMLTop::check(codex);

    Journal journal = journalOf(claude.settings, codex, codexConfig, ends, hours);
    const JsonInPlace::Edited claudeOn = claudeEdit(withOurMode(claude.settings), claude.bytes);
    journal.claudeTexts = claudeOn.replaced;
    journal.claudeCreated = !claude.bytes;
    journal.codexCreated = ForeignFile::read(codexConfig).state == ForeignFile::Content::State::missing;
    // Copies left by a turn-off that could not delete them would otherwise count for the new record.
    if (!clearRestoreFolder() || !save(journal))
        throw SetupError("Couldn't save Quorvello's record of your settings, so nothing was changed.");
    try {
        writeClaude(claudeOn, claude.bytes);
        writeCodex(withOurLines(codex), codex, codexConfig);
        const ClaudeSettings claudeNow = readClaude(false);
        const std::string codexNow = readCodex(codexConfig);
        if (!claudeSaysBypass(claudeNow.settings) || !codexLineIs(codexNow, codexApprovalKey, ourCodexApproval)
            || !codexLineIs(codexNow, codexSandboxKey, ourCodexSandbox))
            throw SetupError("The settings didn't stick (another app may have rewritten them), so it was turned off "
                             "again.");
        saveShellRestore(journal, claudeNow, codexNow);
    } catch (...) {
        try {
            turnOff();
        } catch (const std::exception&) {
            // The record keeps what is left to put back; the first failure is the one to tell.
        }
        throw;
    }
}

} // namespace quorvello::AutoApprove
