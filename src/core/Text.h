#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvello::Text {

// The texts one after another with `separator` between them; "" for none.
std::string joined(std::span<const std::string> texts, std::string_view separator);

} // namespace quorvello::Text
