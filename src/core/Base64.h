#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 (the alphabet with "+" and "/", "=" padding), strict both ways: every byte string has one text
// and every text one byte string.
namespace quorvello::Base64 {

// The bytes as Base64 text, padded with "=" to a multiple of 4 characters.
std::string encoded(std::string_view bytes);
// The bytes of a padded Base64 text. Nothing when the length is not a multiple of 4, a character lies outside the
// alphabet (white space included), "=" stands anywhere but in the last one or two places, or the bits left over
// after the last byte are not zero.
std::optional<std::string> decoded(std::string_view text);

} // namespace quorvello::Base64
