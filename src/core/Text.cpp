/*
 * Splits, trims, joins and quotes text without keeping any state. The functions that return views
 * point into the caller's text, which must outlive them.
 */
#include "core/Text.h"

#include <algorithm>

namespace quorvello::Text {

std::string joined(std::span<const std::string> texts, std::string_view separator)
{
    std::string out;
    for (const std::string& text : texts) {
        // Compares addresses, not contents, so a later text equal to the first still gets its
        // separator.
        if (&text != texts.data())
            out += separator;
        out += text;
    }
    return out;
}

std::vector<std::string_view> pieces(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> result;
    for (auto start = text.find_first_not_of(separators); start != std::string_view::npos;) {
        // The last piece has no separator after it; min turns npos into the text's end, from where
        // the next search finds nothing and ends the loop.
        const auto end = std::min(text.find_first_of(separators, start), text.size());
        result.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(separators, end);
    }
    return result;
}

std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, which keeps the whole text. The
    // path "/" gives an empty component.
    return path.substr(path.rfind('/') + 1);
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        result.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return result;
        start = end + 1;
    }
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string shellQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing else is special to the shell between single quotes: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string shellWord(std::string_view text)
{
    // all_of holds for an empty text, which unquoted would be no word at all, so emptiness is
    // tested first.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("/._+-").find(c) != std::string_view::npos;
    });
    return plain ? std::string(text) : shellQuoted(text);
}

} // namespace quorvello::Text
