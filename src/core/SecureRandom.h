#pragma once

#include <cstdint>
#include <span>

namespace quorvello::SecureRandom {

// Fills the bytes from the system's cryptographic random source. False when the source fails: the caller then
// has no random bytes and must not go on as if it had.
[[nodiscard]] bool fill(std::span<std::uint8_t> bytes);

} // namespace quorvello::SecureRandom
