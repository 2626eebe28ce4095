#include "core/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace quorvello::SecureRandom {

bool fill(std::span<std::uint8_t> bytes)
{
    // The kernel's generator, which blocks only until it is first seeded. A large request may come in parts.
    while (!bytes.empty()) {
        const ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

} // namespace quorvello::SecureRandom
