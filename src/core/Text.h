#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::Text {

// The texts one after another with `separator` between them; "" for none.
std::string joined(std::span<const std::string> texts, std::string_view separator);
// The pieces of the text between any of the separator characters, empty pieces left out: "a  b\tc" split at
// " \t" gives a, b and c.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separators);

} // namespace quorvello::Text
