#include "core/SecureRandom.h"

#include <openssl/rand.h>

#include <climits>

namespace quorvello::SecureRandom {

bool fill(std::span<std::uint8_t> bytes)
{
    return bytes.size() <= INT_MAX && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

} // namespace quorvello::SecureRandom
