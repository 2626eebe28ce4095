#include "core/Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace quorvello::Utf8 {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

template <typename OnCodePoint>
void forEachCodePoint(std::string_view bytes, OnCodePoint onCodePoint)
{
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!onCodePoint(c, bytes.substr(start, i - start)))
            return;
    }
}

// Calls `onCharacter` with the end offset of each user-perceived character (extended grapheme cluster) in turn,
// until it returns false. Should ICU fail, the whole text counts as one character.
template <typename OnCharacter>
void forEachCharacter(std::string_view text, OnCharacter onCharacter)
{
    if (text.empty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UText* (*)(UText*)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status))
        characters->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        onCharacter(text.size());
        return;
    }
    for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next())
        if (!onCharacter(static_cast<std::size_t>(end)))
            return;
}

bool hasCategory(UChar32 c, uint32_t categoryMask)
{
    return c >= 0 && (U_GET_GC_MASK(c) & categoryMask) != 0;
}

// A horizontal blank: a tab or a space separator (Zs).
bool isBlankCode(UChar32 c)
{
    return c == '\t' || hasCategory(c, U_GC_ZS_MASK);
}

bool isLineBreak(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool isValid(std::string_view bytes)
{
    bool valid = true;
    forEachCodePoint(bytes, [&](UChar32 c, std::string_view) { return valid = c >= 0; });
    return valid;
}

std::string repaired(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    forEachCodePoint(bytes, [&](UChar32 c, std::string_view sequence) {
        out += c < 0 ? replacementCharacter : sequence;
        return true;
    });
    return out;
}

std::string controlsEscaped(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c, std::string_view sequence) {
        if (c < 0)
            out += replacementCharacter;
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
        else
            out += sequence;
        return true;
    });
    return out;
}

std::string withoutControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c, std::string_view sequence) {
        if (c < 0)
            out += replacementCharacter;
        else if (c >= 0x20 && (c < 0x7F || c > 0x9F))
            out += sequence;
        return true;
    });
    return out;
}

std::string lowercased(std::string_view text)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    const auto folded = [](std::string_view piece) {
        std::string out;
        icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())))
            .toLower(icu::Locale::getDefault())
            .foldCase()
            .toUTF8String(out);
        return out;
    };
    return folded(text).find(folded(part)) != std::string::npos;
}

std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    std::size_t seen = 0;
    forEachCharacter(text, [&](std::size_t characterEnd) {
        if (seen == count)
            return false;
        ++seen;
        end = characterEnd;
        return true;
    });
    return text.substr(0, end);
}

std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> all;
    std::size_t start = 0;
    forEachCharacter(text, [&](std::size_t end) {
        all.push_back(text.substr(start, end - start));
        start = end;
        return true;
    });
    return all;
}

std::string_view withoutBlanksAtEnds(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!isBlankCode(c))
            break;
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!isBlankCode(c))
            break;
        end = previous;
    }
    return text.substr(start, end - start);
}

namespace {

bool hasCharacterOf(std::string_view text, std::uint32_t categories)
{
    bool found = false;
    forEachCodePoint(text, [&](UChar32 c, std::string_view) { return !(found = hasCategory(c, categories)); });
    return found;
}

} // namespace

bool hasControl(std::string_view text)
{
    return hasCharacterOf(text, U_GC_CC_MASK);
}

bool hasControlOrFormat(std::string_view text)
{
    return hasCharacterOf(text, U_GC_CC_MASK | U_GC_CF_MASK);
}

bool startsWithLineBreak(std::string_view text)
{
    bool lineBreak = false;
    forEachCodePoint(text, [&](UChar32 c, std::string_view) {
        lineBreak = isLineBreak(c);
        return false;
    });
    return lineBreak;
}

std::string percentEncoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c, std::string_view sequence) {
        if (hasCategory(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
            out += sequence;
        } else {
            for (const unsigned char byte : sequence)
                out += {'%', hex[byte >> 4], hex[byte & 0xF]};
        }
        return true;
    });
    return out;
}

bool isBlank(std::string_view character)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(character.data());
    const int32_t length = static_cast<int32_t>(character.size());
    int32_t end = 0;
    UChar32 c = -1;
    if (length > 0)
        U8_NEXT(bytes, end, length, c);
    return end == length && isBlankCode(c);
}

bool onlyBlanksAndLineBreaks(std::string_view text)
{
    bool white = true;
    forEachCodePoint(text, [&](UChar32 c, std::string_view) { return white = isBlankCode(c) || isLineBreak(c); });
    return white;
}

} // namespace quorvello::Utf8
