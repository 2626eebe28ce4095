#pragma once

#include <string>
#include <string_view>

namespace quorvello::Sha256 {

// The SHA-256 digest of the bytes as 64 lowercase hexadecimal digits. Throws std::runtime_error, saying why, when
// libcrypto cannot be had ("SHA-256 is not available: libcrypto can't be loaded: <reason>", Crypto::unavailable) or
// the digest fails.
std::string hex(std::string_view data);

} // namespace quorvello::Sha256
