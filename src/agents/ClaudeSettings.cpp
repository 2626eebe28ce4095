/*
 * Reads Claude Code's settings along with their exact bytes, turns changed settings into new file
 * text, and writes or deletes the file only while it still matches. The order is readClaude, then
 * claudeEdit, then writeClaude with the same bytes. No state is kept here between calls, so those
 * bytes are what reveals another program's change.
 */
#include "agents/ClaudeSettings.h"

#include "agents/ForeignFile.h"
#include "core/Files.h"
#include "core/Utf8.h"

#include <functional>

namespace quorvello::AutoApprove {

namespace {

constexpr auto unreadable = "Couldn't read ~/.claude/settings.json (it isn't plain JSON), so nothing was changed.";
constexpr auto unreadableForRestore =
    "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened).";

} // namespace

std::filesystem::path claudeSettingsFile()
{
    return Files::home() / ".claude" / "settings.json";
}

ClaudeSettings readClaude(bool forRestore)
{
    auto content = ForeignFile::read(claudeSettingsFile());
    if (content.state == ForeignFile::Content::State::missing)
        return {};
    std::optional<Json> settings;
    // An unreadable file leaves `settings` empty, so it meets the same refusal below as text that
    // does not parse or that holds, say, an array.
    if (content.state == ForeignFile::Content::State::read)
        settings = Utf8::onlyBlanksAndLineBreaks(content.bytes) ? Json::object() : JsonText::parse(content.bytes);
    if (!settings || !settings->is_object())
        throw EditError(forRestore ? unreadableForRestore : unreadable);
    return {std::move(*settings), std::move(content.bytes)};
}

namespace {

// Whether the file still holds `expecting` (nothing: is still missing).
std::function<bool(const ForeignFile::Content&)> holding(const std::optional<std::string>& expecting)
{
    // The closure owns a copy of the expected content. State is compared as well as bytes, so an
    // empty file that has appeared since does not pass for a missing one.
    return [read = expecting ? ForeignFile::Content{ForeignFile::Content::State::read, *expecting}
                             : ForeignFile::Content{ForeignFile::Content::State::missing, {}}](
               const ForeignFile::Content& now) { return now == read; };
}

const char* const changedMeanwhile = "~/.claude/settings.json changed while Quorvello was editing it; try again.";

} // namespace

void writeClaude(const JsonInPlace::Edited& edit, const std::optional<std::string>& expecting)
{
    if (!ForeignFile::replaceIf(claudeSettingsFile(), edit.text, holding(expecting)))
        throw EditError(changedMeanwhile);
}

void deleteClaude(const std::string& expecting)
{
    if (!ForeignFile::removeIf(claudeSettingsFile(), holding(expecting)))
        throw EditError(changedMeanwhile);
}

JsonInPlace::Edited claudeEdit(const Json& settings, const std::optional<std::string>& bytes,
                               const JsonInPlace::Texts& spelled)
{
    // Checked first because the JSON library would write such a number as null, silently changing
    // its value.
    if (JsonText::hasNonFinite(settings))
        throw std::domain_error("Couldn't write ~/.claude/settings.json: a number in it is infinite or not a number.");
    auto edited = JsonInPlace::edit(bytes.value_or(""), settings, spelled);
    if (!edited)
        throw std::domain_error("Couldn't edit ~/.claude/settings.json safely, so it was left alone.");
    if (!bytes)
        edited->replaced.clear();
    return std::move(*edited);
}

} // namespace quorvello::AutoApprove
