#include "agents/TOMLTop.h"

#include "agents/TomlCheck.h"
#include "core/Text.h"
#include "core/Utf8.h"
#include "platform/Setup.h"

#include <algorithm>
#include <span>
#include <vector>

namespace quorvello::TOMLTop {

namespace {

using Characters = std::span<const std::string_view>;

// One top-level key line: its position among the lines and its key.
struct Entry {
    std::size_t index;
    std::string key;
};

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

// The text the characters take up (they lie one after another in one text).
std::string_view textOf(Characters characters)
{
    if (characters.empty())
        return {};
    const auto& last = characters.back();
    return {characters.front().data(), static_cast<std::size_t>(last.data() + last.size() - characters.front().data())};
}

Characters trimmed(Characters characters)
{
    while (!characters.empty() && Utf8::isBlank(characters.front()))
        characters = characters.subspan(1);
    while (!characters.empty() && Utf8::isBlank(characters.back()))
        characters = characters.first(characters.size() - 1);
    return characters;
}

std::string strip(Characters characters)
{
    enum class State { outside, doubleQuoted, singleQuoted } state = State::outside;
    bool escaped = false;
    std::string kept;
    for (const auto& c : characters) {
        switch (state) {
        case State::outside:
            if (c == "\"")
                state = State::doubleQuoted;
            else if (c == "'")
                state = State::singleQuoted;
            else if (c == "#")
                return kept;
            else
                kept += c;
            break;
        case State::doubleQuoted:
            if (escaped)
                escaped = false;
            else if (c == "\\")
                escaped = true;
            else if (c == "\"")
                state = State::outside;
            break;
        case State::singleQuoted:
            if (c == "'")
                state = State::outside;
            break;
        }
    }
    return kept;
}

long bracketDelta(std::string_view text)
{
    long delta = 0;
    for (const auto& c : Utf8::characters(text))
        delta += c == "[" ? 1 : c == "]" ? -1 : 0;
    return delta;
}

// The position of the first "=" outside a quoted part; a quote opens a part that the same quote closes.
std::optional<std::size_t> keyEnd(Characters characters)
{
    std::optional<std::string_view> quote;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const auto& c = characters[i];
        if (quote) {
            if (c == *quote)
                quote.reset();
        } else if (c == "\"" || c == "'") {
            quote = c;
        } else if (c == "=") {
            return i;
        }
    }
    return std::nullopt;
}

std::string unquote(Characters characters)
{
    const auto& first = characters.empty() ? std::string_view() : characters.front();
    if (characters.size() >= 2 && first == characters.back() && (first == "\"" || first == "'"))
        characters = characters.subspan(1, characters.size() - 2);
    return std::string(textOf(characters));
}

// How often three quotes in a row occur, counted left to right without overlap.
std::size_t tripleQuotes(Characters characters, std::string_view quote)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 <= characters.size();) {
        if (characters[i] == quote && characters[i + 1] == quote && characters[i + 2] == quote) {
            ++count;
            i += 3;
        } else {
            ++i;
        }
    }
    return count;
}

std::vector<Entry> scan(std::span<const std::string_view> lines)
{
    std::vector<Entry> entries;
    std::string_view openQuote;   // the quote of an open multi-line string, else empty
    long depth = 0;               // of an open multi-line array
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto characters = Utf8::characters(lines[index]);
        if (!openQuote.empty()) {
            if (tripleQuotes(characters, openQuote) % 2 == 1)
                openQuote = {};
            continue;
        }
        if (depth > 0) {
            depth = std::max(0L, depth + bracketDelta(strip(characters)));
            continue;
        }
        const auto line = trimmed(characters);
        if (line.empty() || line.front() == "#")
            continue;
        if (line.front() == "[")
            break;   // a table header: everything from here on belongs to tables
        const auto eq = keyEnd(line);
        if (!eq)
            continue;
        entries.push_back({index, unquote(trimmed(line.first(*eq)))});
        const auto value = line.subspan(*eq + 1);
        if (tripleQuotes(value, "\"") % 2 == 1)
            openQuote = "\"";
        else if (tripleQuotes(value, "'") % 2 == 1)
            openQuote = "'";
        else
            depth = std::max(0L, bracketDelta(strip(value)));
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
        document.erase(key);
        if (!newLine)
            return true;
        // The line keeps the carriage return of a line taken from a file with CRLF line ends.
        const auto own = TomlCheck::parse(*newLine + "\n");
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
    auto lines = text.empty() ? std::vector<std::string_view>() : Text::lines(text);
    const auto index = firstIndex(scan(lines), key);
    if (index && newLine)
        lines[*index] = *newLine;
    else if (index)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
    else if (newLine)
        lines.insert(lines.begin(), *newLine);

    std::string edited = joinLines(lines);
    if (count(scan(Text::lines(edited)), key) != (newLine ? 1u : 0u) || !keepsTheRest(text, edited, key, newLine))
        throw SetupError("Couldn't edit " + std::string(key)
                         + " in ~/.codex/config.toml safely, so it was left alone.");
    return edited;
}

std::string stripStrings(std::string_view line)
{
    return strip(Utf8::characters(line));
}

} // namespace quorvello::TOMLTop
