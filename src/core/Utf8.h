#pragma once

#include <cstddef>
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
// The text lowercased by Unicode's default full case mapping, the same in every locale.
std::string lowercased(std::string_view text);
// The leading part of the text that holds at most `count` user-perceived characters (extended grapheme
// clusters), so an emoji sequence or a letter with its combining marks is never cut apart.
std::string_view firstCharacters(std::string_view text, std::size_t count);
// The text's user-perceived characters in order, each as the bytes it takes up.
std::vector<std::string_view> characters(std::string_view text);
// Whether the character (one user-perceived character) is a tab or a space separator (Unicode's Zs: the blank,
// the no-break space, the em space, ...). Line ends are not spaces here, and neither is a space with a mark on it.
bool isSpace(std::string_view character);
// Whether the text holds nothing but white space and line ends: Unicode's separators (Zs, Zl, Zp), tab to carriage
// return, and the next-line character. An empty text is blank; one with an invalid sequence is not.
bool isBlank(std::string_view text);

} // namespace quorvello::Utf8
