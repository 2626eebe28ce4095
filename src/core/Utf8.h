#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::Utf8 {

bool isValid(std::string_view bytes);
// The text with every invalid sequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);
// The text, repaired, with every control character (C0, DEL and C1) written as an escape: \t, \n and \r, the
// others as \xNN (ESC as \x1b). Outside text shown this way on a terminal cannot move its cursor or start an
// escape sequence.
std::string controlsEscaped(std::string_view text);
// The text, repaired, without its control characters (C0, DEL and C1): one line that starts nothing on a terminal
// and adds nothing to a header it is written into.
std::string withoutControls(std::string_view text);
// The text lowercased by Unicode's default full case mapping, the same in every locale.
std::string lowercased(std::string_view text);
// Whether `part` occurs in the text with letter case ignored as the user's locale (ICU's default locale, which the
// environment names) maps it, then case folded, so "DOCKER" contains "docker" and "STRASSE" contains "straße".
bool containsIgnoringCase(std::string_view text, std::string_view part);
// The leading part of the text that holds at most `count` user-perceived characters (extended grapheme
// clusters), so an emoji sequence or a letter with its combining marks is never cut apart.
std::string_view firstCharacters(std::string_view text, std::size_t count);
// The text's user-perceived characters in order, each as the bytes it takes up.
std::vector<std::string_view> characters(std::string_view text);

// The text without horizontal blanks at either end: tabs and Unicode's space separators (general category Zs: the
// blank, the no-break space, the ideographic space and the others). Line breaks stay.
std::string_view withoutBlanksAtEnds(std::string_view text);
// Whether the text holds a control character (general category Cc: C0, DEL and C1), NUL included.
bool hasControl(std::string_view text);
// Whether the text holds a control or format character (general category Cc or Cf).
bool hasControlOrFormat(std::string_view text);
// Whether the text begins with a line break: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool startsWithLineBreak(std::string_view text);
// Whether the character (one user-perceived character) is a horizontal blank. A blank carrying a mark is none.
bool isBlank(std::string_view character);
// Whether the text holds nothing but horizontal blanks and line breaks; an empty text does, one with a byte that is
// not UTF-8 does not.
bool onlyBlanksAndLineBreaks(std::string_view text);
// The text with every code point that is not a letter, mark or number (general categories L, M and N) written as
// the %XX escapes of its UTF-8 bytes, in upper-case hexadecimal; a byte that is not UTF-8 is escaped on its own.
std::string percentEncoded(std::string_view text);

// The general category of the code point `c` as a mask of one bit (ICU's U_GC_*_MASK); none for a negative
// value, which is no code point (U8_NEXT's mark of a byte that is not UTF-8).
std::uint32_t categoryMask(std::int32_t c);
// Whether the code point is a numeral of any script (it has a numeric type).
bool isNumeric(std::int32_t c);

} // namespace quorvello::Utf8
