#pragma once

#include <string>
#include <string_view>

namespace quorvello::Sha256 {

// The SHA-256 digest of the bytes as 64 lowercase hexadecimal digits. Throws std::runtime_error, saying why, when
// libcrypto cannot be had (Crypto::get) or the digest fails.
std::string hex(std::string_view data);

} // namespace quorvello::Sha256
