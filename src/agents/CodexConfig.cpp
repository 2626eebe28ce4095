/*
 * Locates Codex's config, reads it as UTF-8 text, and replaces or deletes it only while it still
 * holds the text the caller read. Reading and the later comparison both go through textOf, so they
 * agree on what a missing or unreadable file means.
 */
#include "agents/CodexConfig.h"

#include "agents/ForeignFile.h"
#include "core/Files.h"
#include "core/Utf8.h"
#include "platform/Setup.h"

#include <cstdlib>
#include <functional>
#include <optional>

namespace quorvello::AutoApprove {

std::filesystem::path codexURL()
{
    if (const char* folder = std::getenv("CODEX_HOME"); folder && *folder)
        return std::filesystem::path(folder) / "config.toml";
    return Files::home() / ".codex" / "config.toml";
}

namespace {

// The text of the file's content: the empty text when it is missing, nothing when it is unreadable or not UTF-8.
std::optional<std::string> textOf(ForeignFile::Content content)
{
    // A missing file and an empty one give the same text, so an empty `expecting` is met by
    // either.
    if (content.state == ForeignFile::Content::State::missing)
        return std::string();
    if (content.state == ForeignFile::Content::State::unreadable || !Utf8::isValid(content.bytes))
        return std::nullopt;
    return std::move(content.bytes);
}

} // namespace

std::optional<std::string> codexText(const std::filesystem::path& file)
{
    return textOf(ForeignFile::read(file));
}

std::string readCodex(const std::filesystem::path& file)
{
    auto text = codexText(file);
    if (!text)
        throw SetupError("Couldn't read ~/.codex/config.toml, so nothing was changed.");
    return std::move(*text);
}

namespace {

// Whether the file still holds `expecting`.
std::function<bool(const ForeignFile::Content&)> holding(std::string_view expecting)
{
    // Holds only a view, so the caller's text must outlive the closure. An unreadable or non-UTF-8
    // file gives nothing, which equals no text, not even the empty one.
    return [expecting](ForeignFile::Content now) { return textOf(std::move(now)) == expecting; };
}

const char* const changedMeanwhile = "~/.codex/config.toml changed while Quorvello was editing it; try again.";

} // namespace

void writeCodex(std::string_view text, std::string_view expecting, const std::filesystem::path& file)
{
    if (!ForeignFile::replaceIf(file, text, holding(expecting)))
        throw SetupError(changedMeanwhile);
}

void deleteCodex(std::string_view expecting, const std::filesystem::path& file)
{
    // With an empty `expecting`, a file that is already gone passes the check and counts as
    // deleted.
    if (!ForeignFile::removeIf(file, holding(expecting)))
        throw SetupError(changedMeanwhile);
}

} // namespace quorvello::AutoApprove
