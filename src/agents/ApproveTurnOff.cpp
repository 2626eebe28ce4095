// Turning "Approve everything" off: each tool put back where it still holds our values and checked by reading it
// back; only when both are back do the copies and the record go.
#include "agents/ApprovePutBack.h"
#include "agents/ApproveRestoreFiles.h"
#include "agents/AutoApprove.h"
#include "agents/CodexConfig.h"
#include "core/Text.h"
#include "platform/Setup.h"
#include "platform/StateFiles.h"

#include <exception>
#include <vector>

namespace quorvello::AutoApprove {

namespace {

// Puts one tool back: on success its touched flag goes, on failure its description joins the failures.
template <typename Restore>
void putBack(bool& touched, Restore restore, std::vector<std::string>& failures)
{
    // A tool that an earlier attempt put back has its flag cleared in the saved record, so a retry
    // passes it by.
    if (!touched)
        return;
    // Catching here lets the second tool be tried even when the first one fails.
    try {
        restore();
        // Only reached when `restore` did not throw, so the flag stays set for exactly the tools
        // still to be put back.
        touched = false;
    } catch (const std::exception& error) {
        failures.emplace_back(error.what());
    }
}

} // namespace

// Gathers failures from both tools before deciding: with none, the copies go and then the record;
// with any, the record is saved again with the cleared flags and the joined messages, which makes
// expiry() answer `retry`.
void turnOff()
{
    if (!isOn())
        return;
    Journal journal = readJournal().value_or(Journal::fallback());
    std::vector<std::string> failures;
    putBack(journal.claudeTouched, [&] { restoreClaude(journal); }, failures);
    putBack(journal.codexTouched, [&] { restoreCodex(journal); }, failures);
    if (failures.empty()) {
        clearRestoreFolder();
        StateFiles::remove(journalFile());
        // The record's existence is what counts as on, so looking again shows whether the removal
        // worked.
        if (isOn())
            throw SetupError("Put your settings back, but couldn't remove Quorvello's record of them. It will try "
                             "again.");
        return;
    }
    journal.problem = Text::joined(failures, " ");
    save(journal);
    throw SetupError(*journal.problem + " Approve everything may still be on; Quorvello keeps trying.");
}

void restoreClaude(const Journal& journal)
{
    const ClaudeSettings read = readClaude(true);
    if (!read.bytes)
        return;
    // Three outcomes: a file that turning on made and that is now empty is deleted, a changed one
    // is written, and one already equal to its put-back form is not written at all.
    if (const Json restored = restoredClaude(read.settings, journal); journal.claudeCreated && restored.empty())
        deleteClaude(*read.bytes);
    else if (restored != read.settings)
        writeClaude(claudeEdit(restored, read.bytes, journal.claudeTexts), read.bytes);
    // Bypass mode that was there before turning on is the right result, not a failure.
    if (claudeSaysBypass(readClaude(true).settings) && !claudeWasBypass(journal))
        throw SetupError("~/.claude/settings.json still says bypassPermissions.");
}

void restoreCodex(const Journal& journal)
{
    const auto file = codexFile(journal);
    const auto read = codexText(file);
    if (!read)
        throw SetupError("Couldn't read ~/.codex/config.toml to put it back.");
    if (const std::string restored = restoredCodex(*read, journal); journal.codexCreated && restored.empty())
        deleteCodex(*read, file);
    else if (restored != *read)
        writeCodex(restored, *read, file);
    const auto now = codexText(file);
    if (!now)
        throw SetupError("Couldn't read ~/.codex/config.toml back to check it.");
    // Each key is judged alone: our approval value still in the file is an error only when the
    // record shows a different line, or none, from before.
    if ((codexLineIs(*now, codexApprovalKey, ourCodexApproval) && journal.codexApproval != ourCodexApproval)
        || (codexLineIs(*now, codexSandboxKey, ourCodexSandbox) && journal.codexSandbox != ourCodexSandbox))
        throw SetupError("~/.codex/config.toml still says never ask.");
}

} // namespace quorvello::AutoApprove
