#pragma once

#include "core/SystemLibrary.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <optional>
#include <string>

namespace quorvello {

// The system's cryptography library through the functions the program calls (SHA-256, AES-GCM, random bytes), opened
// on first use: an app with no phone paired, and most runs of the command-line roles, never load it.
struct Crypto {
    SystemLibrary library{QUORVELLO_LIBCRYPTO};
    QUORVELLO_SYSTEM_SYMBOL(EVP_Digest);
    QUORVELLO_SYSTEM_SYMBOL(EVP_sha256);
    QUORVELLO_SYSTEM_SYMBOL(RAND_bytes);
    QUORVELLO_SYSTEM_SYMBOL(EVP_aes_256_gcm);
    QUORVELLO_SYSTEM_SYMBOL(EVP_CIPHER_CTX_new);
    QUORVELLO_SYSTEM_SYMBOL(EVP_CIPHER_CTX_free);
    QUORVELLO_SYSTEM_SYMBOL(EVP_CIPHER_CTX_ctrl);
    QUORVELLO_SYSTEM_SYMBOL(EVP_CipherInit_ex);
    QUORVELLO_SYSTEM_SYMBOL(EVP_CipherUpdate);
    QUORVELLO_SYSTEM_SYMBOL(EVP_EncryptFinal_ex);
    QUORVELLO_SYSTEM_SYMBOL(EVP_DecryptFinal_ex);

    // The library, opened on the first call; nothing when it or one of its functions cannot be had.
    static const Crypto* get();
    // Why get() gives nothing, naming the library: "libcrypto can't be loaded: <the loader's reason>". Nothing when
    // it gives the library.
    static std::optional<std::string> unavailable();
};

} // namespace quorvello
