/*
 * Checks, cuts and rewrites UTF-8 text, mostly on top of two walks: one by code point, one by
 * user-perceived character. The first passes ill-formed sequences on as a negative value, which
 * its callbacks must expect. Categories, character boundaries and the case mapping of non-ASCII
 * text come from ICU through IcuCommon::get, with case mapping done in UTF-16. Returned views
 * point into the caller's text, which must outlive them.
 */
#include "core/Utf8.h"

#include "core/IcuCommon.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace quorvello::Utf8 {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Hands over code points with the bytes they came from until the callback returns false. U8_NEXT
// moves `i` on by at least one byte, so the loop ends on broken text too: 'a', the byte 0xFF and
// 'b' arrive as 'a', a negative value and 'b'.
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
// until it returns false. Should ICU fail, the whole text counts as one character. In ASCII text, which needs none of
// ICU's rules and data, each byte is a character but a carriage return followed by a line feed, which is one.
template <typename OnCharacter>
void forEachCharacter(std::string_view text, OnCharacter onCharacter)
{
    if (text.empty())
        return;
    if (std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
        // For "a\r\nb" the ends are 1, 3 and 4: at 2 the carriage return sees the line feed behind
        // it and moves on to 3.
        for (std::size_t end = 1; end <= text.size(); ++end) {
            if (text[end - 1] == '\r' && end < text.size() && text[end] == '\n')
                ++end;
            if (!onCharacter(end))
                return;
        }
        return;
    }
    const IcuCommon& icu = IcuCommon::get();
    UErrorCode status = U_ZERO_ERROR;
    // Reading the UTF-8 through a UText makes ICU report boundaries as byte offsets, which fit
    // `text` directly. It is declared before the iterator and so closed after it.
    std::unique_ptr<UText, decltype(icu.utext_close)> utext(
        icu.utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), icu.utext_close);
    // The root locale's rules ("").
    std::unique_ptr<UBreakIterator, decltype(icu.ubrk_close)> characters(
        icu.ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), icu.ubrk_close);
    if (U_SUCCESS(status))
        icu.ubrk_setUText(characters.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        onCharacter(text.size());
        return;
    }
    for (int32_t end = icu.ubrk_next(characters.get()); end != UBRK_DONE; end = icu.ubrk_next(characters.get()))
        if (!onCharacter(static_cast<std::size_t>(end)))
            return;
}

bool hasCategory(UChar32 c, uint32_t categories)
{
    return (categoryMask(c) & categories) != 0;
}

// The text that an ICU function writes into a buffer: asked once for its length, then written. Empty when ICU fails.
template <typename Text, typename Write>
Text written(Write write)
{
    UErrorCode status = U_ZERO_ERROR;
    // Given no room, ICU counts the units it needs and reports an overflow, the one failure
    // expected here: "straße" needs 6 in UTF-16.
    const int32_t length = write(nullptr, 0, status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        return {};
    Text out(static_cast<std::size_t>(length), {});
    // The overflow must be cleared, since ICU functions do nothing when handed a failed status.
    // The buffer fits exactly, and the missing terminator is a warning, which U_FAILURE does not
    // count.
    status = U_ZERO_ERROR;
    write(out.data(), length, status);
    return U_FAILURE(status) ? Text{} : out;
}

// The text in UTF-16, every invalid sequence replaced by U+FFFD.
std::u16string utf16(const IcuCommon& icu, std::string_view text)
{
    return written<std::u16string>([&](UChar* out, int32_t capacity, UErrorCode& status) {
        int32_t length = 0;
        icu.u_strFromUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                                 nullptr, &status);
        return length;
    });
}

std::string utf8(const IcuCommon& icu, std::u16string_view text)
{
    return written<std::string>([&](char* out, int32_t capacity, UErrorCode& status) {
        int32_t length = 0;
        icu.u_strToUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                               nullptr, &status);
        return length;
    });
}

// The text lowercased as the locale's rules say ("" for the root locale's).
std::u16string lowercasedIn(const IcuCommon& icu, std::u16string_view text, const char* locale)
{
    return written<std::u16string>([&](UChar* out, int32_t capacity, UErrorCode& status) {
        return icu.u_strToLower(out, capacity, text.data(), static_cast<int32_t>(text.size()), locale, &status);
    });
}

std::u16string caseFolded(const IcuCommon& icu, std::u16string_view text)
{
    return written<std::u16string>([&](UChar* out, int32_t capacity, UErrorCode& status) {
        return icu.u_strFoldCase(out, capacity, text.data(), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT,
                                 &status);
    });
}

// A horizontal blank: a tab or a space separator (Zs).
bool isBlankCode(UChar32 c)
{
    // The one blank of ASCII needs no look-up.
    return c == '\t' || c == ' ' || (c > 0x7F && hasCategory(c, U_GC_ZS_MASK));
}

bool isLineBreak(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool isValid(std::string_view bytes)
{
    bool valid = true;
    // The assignment is also the callback's answer, so the walk stops at the first ill-formed
    // sequence. An empty text stays valid.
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

// Decides by code point, not by byte: U+009B takes two bytes but gives the one escape \x9b. A test
// on bytes would also hit the continuation bytes of ordinary letters.
std::string controlsEscaped(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c, std::string_view sequence) {
        // A negative value must be caught first: it is below 0x20 too, and would index `hex` out
        // of range.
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
    // A dropped control leaves nothing in its place: "a\nb" becomes "ab".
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
    // ASCII lowercases as A to Z alone in the root locale, which needs no look-up.
    if (std::ranges::all_of(text, [](unsigned char c) { return c < 0x80; })) {
        std::string out(text);
        std::ranges::transform(out, out.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return out;
    }
    const IcuCommon& icu = IcuCommon::get();
    return utf8(icu, lowercasedIn(icu, utf16(icu, text), ""));
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    const IcuCommon& icu = IcuCommon::get();
    // Lowercasing alone would keep the ß of "straße"; folding makes it "strasse", which "STRASSE"
    // reaches as well. An empty `part` is found in any text.
    const auto folded = [&](std::string_view piece) {
        return caseFolded(icu, lowercasedIn(icu, utf16(icu, piece), icu.uloc_getDefault()));
    };
    return folded(text).find(folded(part)) != std::u16string::npos;
}

std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    std::size_t seen = 0;
    forEachCharacter(text, [&](std::size_t characterEnd) {
        // Tested before counting, so a count of 0 takes nothing. With 2 of "abc", the ends 1 and 2
        // are kept and the third call stops the walk.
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
    // From the first character that is not a blank to the end of the last one.
    std::optional<std::size_t> start;
    std::size_t end = 0;
    // `start` is set once while `end` moves with each non-blank: "  a b " gives 2 and 5, so the
    // blank inside stays. Ill-formed bytes count as non-blank.
    forEachCodePoint(text, [&](UChar32 c, std::string_view sequence) {
        if (!isBlankCode(c)) {
            const auto at = static_cast<std::size_t>(sequence.data() - text.data());
            start = start.value_or(at);
            end = at + sequence.size();
        }
        return true;
    });
    // A text of blanks alone gives an empty view that still points to where `text` begins.
    return start ? text.substr(*start, end - *start) : text.substr(0, 0);
}

namespace {

bool hasCharacterOf(std::string_view text, std::uint32_t categories)
{
    bool found = false;
    // A match ends the walk, hence the negation. Ill-formed sequences have no category and so
    // never match.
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
        // An ill-formed sequence has no category bit and is escaped with the rest. "a/€" gives
        // "a%2F%E2%82%AC", three escapes for the one sign.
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
    // One code point must use up all the bytes, which turns away a blank followed by a combining
    // mark. An empty text passes that test, but `c` is then still -1, which is no blank.
    return end == length && isBlankCode(c);
}

bool onlyBlanksAndLineBreaks(std::string_view text)
{
    bool white = true;
    forEachCodePoint(text, [&](UChar32 c, std::string_view) { return white = isBlankCode(c) || isLineBreak(c); });
    return white;
}

std::uint32_t categoryMask(std::int32_t c)
{
    // ICU numbers the categories and U_MASK turns the number into a bit: a space separator, number
    // 12, gives 1 << 12.
    return c >= 0 ? U_MASK(IcuCommon::get().u_charType(c)) : 0;
}

bool isNumeric(std::int32_t c)
{
    // The numeric type also covers numerals whose general category is a letter, such as 五.
    return c >= 0 && IcuCommon::get().u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace quorvello::Utf8
