/*
 * Keeps one short number on disk between runs and checks its form at each `read`. `write` stores
 * its argument unchecked, so a malformed cursor shows only as nothing at the next `read`.
 */
#include "remote/RemoteCursor.h"

#include "core/Text.h"
#include "platform/StateFiles.h"

#include <algorithm>

namespace quorvello::RemoteCursor {

namespace {

constexpr std::size_t longestCursor = 12;

} // namespace

std::filesystem::path file()
{
    return StateFiles::file("remote-cursor");
}

std::optional<std::string> parse(std::string_view text)
{
    const std::string_view digits = Text::trimmed(text);
    // "1700000000" followed by a line break passes as ten digits; "-5" and "12.5" are refused.
    if (digits.empty() || digits.size() > longestCursor
        || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::string(digits);
}

std::optional<std::string> read()
{
    const auto text = StateFiles::read(file());
    return text ? parse(*text) : std::nullopt;
}

void write(const std::string& cursor)
{
    StateFiles::writeAtomically(cursor, file());
}

void remove()
{
    StateFiles::remove(file());
}

} // namespace quorvello::RemoteCursor
