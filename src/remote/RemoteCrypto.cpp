/*
 * Turns keys and texts into the strings that cross the relay, and back. `seal` writes nonce,
 * ciphertext and tag as one base64url string; `open` decodes it, splits it at the nonce's length
 * and lets AES-GCM check the rest. The topic takes part in that check, so an envelope moved from
 * the command topic to the reply topic does not open. Failures come back as an empty optional
 * without a reason.
 */
#include "remote/RemoteCrypto.h"

#include "core/Base64.h"
#include "core/SecureRandom.h"
#include "core/Sha256.h"
#include "core/Utf8.h"

#include <algorithm>
#include <span>

namespace quorvello::RemoteCrypto {

namespace {

// GCM ciphertext is as long as its text, so even an empty text seals to 28 bytes: 12 of nonce and
// 16 of tag.
constexpr std::size_t smallestEnvelope = std::tuple_size_v<AesGcm::Nonce> + AesGcm::tagSize;
// Bounds the work done on a relay message before it is authenticated.
constexpr std::size_t largestEnvelope = 65'536;

std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string topic(std::string_view label, const Key& key)
{
    // The label is hashed ahead of the key, which gives one key two different topics.
    return "quorvello-" + Sha256::hex(std::string(label) + std::string(asText(key))).substr(0, 24);
}

} // namespace

std::string b64encode(std::string_view bytes)
{
    std::string text = Base64::encoded(bytes);
    std::erase(text, '=');
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    return text;
}

std::optional<std::string> b64decode(std::string_view text)
{
    std::string standard(Utf8::withoutBlanksAtEnds(text));
    for (char& c : standard)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    // Restores the dropped padding: 43 characters get one "=". At 44 the inner term is 4, which
    // the outer modulo turns into 0.
    standard.append((4 - standard.size() % 4) % 4, '=');
    return Base64::decoded(standard);
}

std::optional<Key> keyFromText(std::string_view text)
{
    const auto bytes = b64decode(text);
    Key key;
    // The size must match before the copy below, which would otherwise run past the key's fixed
    // array.
    if (!bytes || bytes->size() != key.size())
        return std::nullopt;
    std::ranges::copy(*bytes, key.begin());
    return key;
}

std::optional<std::string> newKey()
{
    Key key;
    if (!SecureRandom::fill(key))
        return std::nullopt;
    return b64encode(asText(key));
}

Topics topics(const Key& key)
{
    return {topic("quorvello/cmd/v1", key), topic("quorvello/reply/v1", key)};
}

std::optional<std::string> seal(const Key& key, std::string_view topic, std::string_view text)
{
    AesGcm::Nonce nonce;
    if (!SecureRandom::fill(nonce))
        return std::nullopt;
    return seal(key, topic, text, nonce);
}

std::optional<std::string> seal(const Key& key, std::string_view topic, std::string_view text,
                                const AesGcm::Nonce& nonce)
{
    const auto sealed = AesGcm::seal(key, nonce, topic, text);
    if (!sealed)
        return std::nullopt;
    return b64encode(std::string(asText(nonce)) + *sealed);
}

std::optional<std::string> open(const Key& key, std::string_view topic, std::string_view envelope)
{
    const auto bytes = b64decode(envelope);
    if (!bytes || bytes->size() < smallestEnvelope || bytes->size() > largestEnvelope)
        return std::nullopt;
    AesGcm::Nonce nonce;
    std::ranges::copy(bytes->substr(0, nonce.size()), nonce.begin());
    auto text = AesGcm::open(key, nonce, topic, std::string_view(*bytes).substr(nonce.size()));
    if (!text || !Utf8::isValid(*text))
        return std::nullopt;
    return text;
}

} // namespace quorvello::RemoteCrypto
