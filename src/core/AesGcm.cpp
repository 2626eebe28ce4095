/*
 * Encrypts and decrypts through OpenSSL's EVP functions, reached by way of Crypto::get(). Both
 * directions run the same path: started prepares a context, transformed passes the data through
 * it, and a final step deals with the tag. Only started checks that the library is there, so the
 * other steps may run only after it has succeeded. A failure at any step gives nothing.
 */
#include "core/AesGcm.h"

#include "core/Crypto.h"

#include <climits>
#include <memory>

namespace quorvello::AesGcm {

namespace {

struct ContextFree {
    // unique_ptr calls this only for a non-null context, which can exist only if the library was
    // there to create it.
    void operator()(EVP_CIPHER_CTX* context) const { Crypto::get()->EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytesOf(std::string& text)
{
    return reinterpret_cast<unsigned char*>(text.data());
}

// A context set up for one direction with the key, the nonce and the additional data; nothing on failure.
Context started(bool encrypt, const Key& key, const Nonce& nonce, std::string_view aad)
{
    const Crypto* crypto = Crypto::get();
    if (!crypto)
        return nullptr;
    Context context(crypto->EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters: the cipher is chosen first, then the nonce length is set, and only then
    // are key and nonce loaded. The update with a null output feeds in the additional data, which
    // is authenticated but produces no bytes. Lengths are passed as int, hence the size limit.
    if (!context || aad.size() > INT_MAX
        || crypto->EVP_CipherInit_ex(context.get(), crypto->EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1
        || crypto->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1
        || crypto->EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt) != 1
        || crypto->EVP_CipherUpdate(context.get(), nullptr, &length, bytesOf(aad), static_cast<int>(aad.size())) != 1)
        return nullptr;
    return context;
}

// Runs the input through the started cipher; nothing when a step fails.
std::optional<std::string> transformed(EVP_CIPHER_CTX* context, std::string_view input)
{
    if (input.size() > INT_MAX)
        return std::nullopt;
    // GCM gives as many bytes as it takes, so the output needs no room for padding.
    std::string output(input.size(), '\0');
    int length = 0;
    if (Crypto::get()->EVP_CipherUpdate(context, bytesOf(output), &length, bytesOf(input),
                                        static_cast<int>(input.size())) != 1)
        return std::nullopt;
    return output;
}

} // namespace

std::optional<std::string> seal(const Key& key, const Nonce& nonce, std::string_view aad, std::string_view plaintext)
{
    const Context context = started(true, key, nonce, aad);
    if (!context)
        return std::nullopt;
    auto sealed = transformed(context.get(), plaintext);
    unsigned char tag[tagSize];
    unsigned char rest[tagSize];   // the mode's final step writes no bytes
    int length = 0;
    const Crypto& crypto = *Crypto::get();
    // The tag can be read only once the final step has completed the encryption.
    if (!sealed || crypto.EVP_EncryptFinal_ex(context.get(), rest, &length) != 1
        || crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag) != 1)
        return std::nullopt;
    // 100 bytes of plaintext give 116 here; open relies on the tag being the last 16.
    sealed->append(reinterpret_cast<const char*>(tag), tagSize);
    return sealed;
}

std::optional<std::string> open(const Key& key, const Nonce& nonce, std::string_view aad, std::string_view sealed)
{
    // Keeps the subtractions below from wrapping around. Exactly 16 bytes are accepted, as a tag
    // over an empty ciphertext.
    if (sealed.size() < tagSize)
        return std::nullopt;
    // Copied because the call that sets the tag takes a non-const pointer.
    std::string tag(sealed.substr(sealed.size() - tagSize));
    const Context context = started(false, key, nonce, aad);
    if (!context)
        return std::nullopt;
    auto plaintext = transformed(context.get(), sealed.substr(0, sealed.size() - tagSize));
    unsigned char rest[tagSize];   // the mode's final step writes no bytes
    int length = 0;
    const Crypto& crypto = *Crypto::get();
    // The expected tag must be set before the final step, which compares it. Until that step
    // returns 1 the decrypted bytes are unauthenticated and must not leave this function.
    if (!plaintext || crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, bytesOf(tag)) != 1
        || crypto.EVP_DecryptFinal_ex(context.get(), rest, &length) != 1)
        return std::nullopt;
    return plaintext;
}

} // namespace quorvello::AesGcm
