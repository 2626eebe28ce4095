/*
 * Hashes the bytes with one call to libcrypto's EVP_Digest and writes the digest as text, keeping
 * no state between calls.
 */
#include "core/Sha256.h"

#include "core/Crypto.h"

#include <stdexcept>

namespace quorvello::Sha256 {

std::string hex(std::string_view data)
{
    const Crypto* openssl = Crypto::get();
    if (!openssl)
        throw std::runtime_error("SHA-256 is not available: " + Crypto::unavailable().value_or(""));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (openssl->EVP_Digest(data.data(), data.size(), digest, &length, openssl->EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: the byte 0x3F gives '3' from the shift, then 'f' from the
        // mask.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0F];
    }
    return text;
}

} // namespace quorvello::Sha256
