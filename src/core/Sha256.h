#pragma once

#include <string>
#include <string_view>

namespace quorvello::Sha256 {

// The SHA-256 digest of the bytes as 64 lowercase hexadecimal digits.
std::string hex(std::string_view data);

} // namespace quorvello::Sha256
