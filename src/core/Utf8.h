#pragma once

#include <string>
#include <string_view>

namespace quorvello::Utf8 {

bool isValid(std::string_view bytes);
// The text with every invalid sequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);

} // namespace quorvello::Utf8
