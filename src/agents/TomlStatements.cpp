/*
 * Sorts the lines of a TOML text into table headers and key statements without reading the values.
 * of() goes through the lines once; at a key line keyEnd() finds the equals sign and valueEnd()
 * how far the value runs, so lines inside multi-line strings and arrays are not taken for
 * statements. Lines that fit neither form are passed over without an error. The helpers work on
 * spans of characters that point into the caller's lines, while each statement owns its key.
 */
#include "agents/TomlStatements.h"

#include "core/Utf8.h"

#include <algorithm>
#include <optional>

namespace quorvello::TomlStatements {

namespace {

using Characters = std::span<const std::string_view>;

// The text the characters take up (they lie one after another in one text).
std::string_view textOf(Characters characters)
{
    // An empty run has no first character to take an address from.
    if (characters.empty())
        return {};
    const auto& last = characters.back();
    return {characters.front().data(), static_cast<std::size_t>(last.data() + last.size() - characters.front().data())};
}

// Only narrows the span; no text is copied, and a run of nothing but blanks ends up empty.
Characters trimmed(Characters characters)
{
    while (!characters.empty() && Utf8::isBlank(characters.front()))
        characters = characters.subspan(1);
    while (!characters.empty() && Utf8::isBlank(characters.back()))
        characters = characters.first(characters.size() - 1);
    return characters;
}

// Drops quoted parts with their quotes and stops at a comment, so what is left can be searched for
// brackets: `["]", 1] # ]` leaves `[, 1] `. A backslash escapes only within double quotes, as TOML
// has it. Each call starts outside any string.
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
    // For `"a=b" = 1` the result is 6, as the equals sign at 2 lies within quotes.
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
    // The size test keeps a lone quote from counting as both ends of a pair.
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
            // Stepping past all three keeps a quote from being counted twice: six in a row are two
            // marks, four are one.
            i += 3;
        } else {
            ++i;
        }
    }
    return count;
}

// One past the last line of the value that begins with `value` on line `index`.
std::size_t valueEnd(std::span<const std::string_view> lines, std::size_t index, Characters value)
{
    std::string_view openQuote;   // the quote of an open multi-line string, else empty
    // An odd count leaves a string open: `"""a` has one mark and runs on, `"""a"""` has two and
    // ends on its line.
    if (tripleQuotes(value, "\"") % 2 == 1)
        openQuote = "\"";
    else if (tripleQuotes(value, "'") % 2 == 1)
        openQuote = "'";
    // Strings and comments are stripped first, so brackets in them don't count. `[1, [2,` gives
    // depth 2, a next line `3], 4` brings it to 1, and `]` to 0, which ends the value.
    long depth = openQuote.empty() ? std::max(0L, bracketDelta(strip(value))) : 0;   // of an open multi-line array
    // The value's own line is already judged, so the index moves on before the first test and the
    // result is at least one past it. A value that never closes takes all the remaining lines.
    while (++index < lines.size() && (!openQuote.empty() || depth > 0)) {
        const auto characters = Utf8::characters(lines[index]);
        if (!openQuote.empty()) {
            if (tripleQuotes(characters, openQuote) % 2 == 1)
                openQuote = {};
        } else {
            depth = std::max(0L, depth + bracketDelta(strip(characters)));
        }
    }
    return index;
}

} // namespace

std::vector<Statement> of(std::span<const std::string_view> lines)
{
    std::vector<Statement> statements;
    for (std::size_t index = 0; index < lines.size();) {
        const auto characters = Utf8::characters(lines[index]);
        const auto line = trimmed(characters);
        if (line.empty() || line.front() == "#") {
            ++index;
        } else if (line.front() == "[") {
            // The two brackets must touch: `[ [` counts as a plain table.
            const bool array = line.size() > 1 && line[1] == "[";
            const auto kind = array ? Statement::Kind::arrayOfTables : Statement::Kind::table;
            statements.push_back({kind, index, index + 1, {}});
            ++index;
        } else if (const auto eq = keyEnd(line)) {
            const std::size_t end = valueEnd(lines, index, line.subspan(*eq + 1));
            statements.push_back({Statement::Kind::key, index, end, unquote(trimmed(line.first(*eq)))});
            // Going on after the value matters: a line such as `[1, 2],` inside a multi-line array
            // would otherwise be read as a table header.
            index = end;
        } else {
            ++index;
        }
    }
    return statements;
}

std::string stripStrings(std::string_view line)
{
    return strip(Utf8::characters(line));
}

} // namespace quorvello::TomlStatements
