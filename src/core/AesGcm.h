#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// AES-256 in Galois/Counter Mode with a 12-byte nonce and a 16-byte tag.
namespace quorvello::AesGcm {

inline constexpr std::size_t tagSize = 16;

using Key = std::array<std::uint8_t, 32>;
using Nonce = std::array<std::uint8_t, 12>;

// The ciphertext of the plaintext followed by the tag that authenticates it together with `aad`. Nothing when the
// cipher fails. A nonce must never be used twice with one key.
std::optional<std::string> seal(const Key& key, const Nonce& nonce, std::string_view aad, std::string_view plaintext);
// The plaintext of a ciphertext followed by its tag. Nothing when the input is shorter than a tag, or the tag does
// not authenticate it with this key, nonce and `aad`.
std::optional<std::string> open(const Key& key, const Nonce& nonce, std::string_view aad, std::string_view sealed);

} // namespace quorvello::AesGcm
