/*
 * Hands the span to libcrypto's RAND_bytes, whose int length is why a span larger than INT_MAX is
 * refused.
 */
#include "core/SecureRandom.h"

#include "core/Crypto.h"

#include <climits>

namespace quorvello::SecureRandom {

bool fill(std::span<std::uint8_t> bytes)
{
    const Crypto* crypto = Crypto::get();
    return crypto && bytes.size() <= INT_MAX && crypto->RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

} // namespace quorvello::SecureRandom
