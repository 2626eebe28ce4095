/*
 * Loads libcrypto once per process and hands it out only when its functions were all found, so
 * callers check a single pointer.
 */
#include "core/Crypto.h"

namespace quorvello {

namespace {

bool complete(const Crypto& crypto)
{
    // A function added to the struct must be tested here too, or get() could hand it out null.
    return crypto.EVP_Digest && crypto.EVP_sha256 && crypto.RAND_bytes && crypto.EVP_aes_256_gcm
        && crypto.EVP_CIPHER_CTX_new && crypto.EVP_CIPHER_CTX_free && crypto.EVP_CIPHER_CTX_ctrl
        && crypto.EVP_CipherInit_ex && crypto.EVP_CipherUpdate && crypto.EVP_EncryptFinal_ex
        && crypto.EVP_DecryptFinal_ex;
}

const Crypto& opened()
{
    // Built on the first call; a failed load is kept as well and not tried again.
    static const Crypto loaded;
    return loaded;
}

} // namespace

const Crypto* Crypto::get()
{
    static const bool usable = complete(opened());
    return usable ? &opened() : nullptr;
}

std::optional<std::string> Crypto::unavailable()
{
    if (get())
        return std::nullopt;
    const std::string& why = opened().library.failure();
    return "libcrypto can't be loaded: " + (why.empty() ? "a function of libcrypto is missing" : why);
}

} // namespace quorvello
