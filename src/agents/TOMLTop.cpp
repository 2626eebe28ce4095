/*
 * Cuts a TOML text into lines, finds the key lines before the first table header, and reads,
 * replaces, removes or adds one whole line. Every lookup goes through scan(), so check(), line()
 * and set() agree on what a top-level key is. set() returns its edit only after scanning the
 * result again and having TomlCheck compare the parsed documents; otherwise it throws and the
 * caller gets no text.
 */
#include "agents/TOMLTop.h"

#include "agents/TomlCheck.h"
#include "agents/TomlStatements.h"
#include "core/Text.h"
#include "platform/Setup.h"

#include <algorithm>
#include <span>
#include <vector>

namespace quorvello::TOMLTop {

namespace {

// One top-level key line: its position among the lines and its key.
struct Entry {
    std::size_t index;
    std::string key;
};

// Line feeds go only between lines, so a last line feed survives as an empty last line: "a" and ""
// give "a\n".
std::string joinLines(std::span<const std::string_view> lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::vector<Entry> scan(std::span<const std::string_view> lines)
{
    std::vector<Entry> entries;
    for (const auto& statement : TomlStatements::of(lines)) {
        if (statement.kind != TomlStatements::Statement::Kind::key)
            break;   // a table header: everything from here on belongs to tables
        // Only the statement's first line is noted, even when its value runs over several.
        entries.push_back({statement.first, statement.key});
    }
    return entries;
}

std::size_t count(const std::vector<Entry>& entries, std::string_view key)
{
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.key == key; }));
}

std::optional<std::size_t> firstIndex(const std::vector<Entry>& entries, std::string_view key)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.key == key; });
    if (found == entries.end())
        return std::nullopt;
    return found->index;
}

// Whether the edited text, when the original is TOML, holds what the original held with only the key changed: to
// the new line's value, or gone.
bool keepsTheRest(std::string_view text, std::string_view edited, std::string_view key,
                  const std::optional<std::string>& newLine)
{
    return TomlCheck::keeps(text, edited, [&](toml::table& document) {
        // The key goes first because toml++'s insert leaves a key that is already there unchanged.
        document.erase(key);
        if (!newLine)
            return true;
        // The line keeps the carriage return of a line taken from a file with CRLF line ends.
        const auto own = TomlCheck::parse(*newLine + "\n");
        // The new line is parsed as a document of its own, so the expected value comes from the
        // parser too. A line that is no TOML, or that sets another key, fails the edit.
        const auto* value = own ? own->get(key) : nullptr;
        if (!value)
            return false;
        document.insert(key, *value);
        return true;
    });
}

} // namespace

void check(std::string_view text)
{
    const auto lines = Text::lines(text);
    const auto entries = scan(lines);
    for (std::string_view key : {"approval_policy", "sandbox_mode"})
        if (count(entries, key) > 1)
            throw SetupError("~/.codex/config.toml sets " + std::string(key) + " twice, so Quorvello left it alone.");
}

std::optional<std::string> line(std::string_view text, std::string_view key)
{
    const auto lines = Text::lines(text);
    const auto index = firstIndex(scan(lines), key);
    if (!index)
        return std::nullopt;
    return std::string(lines[*index]);
}

std::string set(std::string_view text, std::string_view key, const std::optional<std::string>& newLine)
{
    // An empty text counts as no lines, so a line added to it stands alone with no line feed after
    // it.
    auto lines = text.empty() ? std::vector<std::string_view>() : Text::lines(text);
    const auto index = firstIndex(scan(lines), key);
    // Only the entry's first line is touched. If its value runs on, the rest stays behind, and the
    // comparison below refuses the edit when the text was TOML. A key not yet there goes on top,
    // since below a table header it would belong to that table.
    if (index && newLine)
        lines[*index] = *newLine;
    else if (index)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
    else if (newLine)
        lines.insert(lines.begin(), *newLine);

    std::string edited = joinLines(lines);
    // A key that stood twice is caught here: replacing the first leaves two instead of one,
    // removing it leaves one instead of none.
    if (count(scan(Text::lines(edited)), key) != (newLine ? 1u : 0u) || !keepsTheRest(text, edited, key, newLine))
        throw SetupError("Couldn't edit " + std::string(key)
                         + " in ~/.codex/config.toml safely, so it was left alone.");
    return edited;
}

std::string stripStrings(std::string_view line)
{
    return TomlStatements::stripStrings(line);
}

} // namespace quorvello::TOMLTop
