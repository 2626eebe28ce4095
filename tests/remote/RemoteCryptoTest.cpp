/*
 * Pins down the text forms and the sealing that the phone and the app share: keys as base64url
 * text, a pair of topics derived from each key, and envelopes bound to a key and a topic. A fixed
 * key and nonce give a known answer byte for byte, and tables of cases then walk the edges of
 * decoding, opening and device names. Input that is refused shows as an empty optional. One test
 * replaces OpenSSL's random method for the whole process, so it relies on running apart from the
 * others. The macro has to stand before the OpenSSL header to have an effect.
 */
#define OPENSSL_SUPPRESS_DEPRECATED   // the legacy random method is the way to make the generator fail

#include "remote/RemoteCrypto.h"

#include "core/Base64.h"
#include "support/Repeated.h"

#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <numeric>
#include <optional>
#include <string>

namespace quorvello {
namespace {

using RemoteCrypto::Key;
using testing::repeated;

// Consecutive bytes: counting() is 0 to 31 and counting(1) is 1 to 32, so the two keys differ in
// every byte.
Key counting(std::uint8_t from = 0)
{
    Key key;
    std::iota(key.begin(), key.end(), from);
    return key;
}

// These 50 bytes and the 28 of nonce and tag make 78, which is 104 characters of base64url without
// padding: the length of the envelope below. Changing one text means making the other anew.
const std::string command = R"({"n":"abc","cmd":"panel","args":{},"t":1700000000})";
const std::string knownEnvelope =
    "AAECAwQFBgcICQoLPCC4Of_Ho3nuY7up0oQcT7n091WeHjNeFEWE93oaIoh6bYLe2-MoqUOUT924txgI3iQ5GhGoMwUIMjIt1yNkNyH2";

TEST(RemoteCrypto, KnownAnswer)
{
    const Key key = counting();
    EXPECT_EQ(RemoteCrypto::b64encode({reinterpret_cast<const char*>(key.data()), key.size()}),
              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
    const auto topics = RemoteCrypto::topics(key);
    EXPECT_EQ(topics.cmd, "quorvello-42d89614a97dca0e0d48671b");
    EXPECT_EQ(topics.reply, "quorvello-10d199f0e6e531fc198dd01a");

    // The nonce is handed in to make the envelope repeatable. Without that argument seal draws a
    // fresh one and the result could not be compared with a fixed text.
    AesGcm::Nonce nonce;
    std::iota(nonce.begin(), nonce.end(), 0);
    EXPECT_EQ(RemoteCrypto::seal(key, topics.cmd, command, nonce), knownEnvelope);
    EXPECT_EQ(RemoteCrypto::open(key, topics.cmd, knownEnvelope), command);
}

TEST(RemoteCrypto, NewKeysAreFreshAndDecodeToTheirBytes)
{
    const auto first = RemoteCrypto::newKey();
    const auto second = RemoteCrypto::newKey();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // 32 bytes are 256 bits, and at 6 bits a character they need 43 characters, with no padding
    // added.
    EXPECT_EQ(first->size(), 43u);
    EXPECT_EQ(first->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    const auto key = RemoteCrypto::keyFromText(*first);
    ASSERT_TRUE(key);
    // Encoding the decoded key gives the same text back, so no part of the text was ignored on the
    // way in.
    EXPECT_EQ(RemoteCrypto::b64encode({reinterpret_cast<const char*>(key->data()), key->size()}), *first);

    const auto topics = RemoteCrypto::topics(*key);
    EXPECT_NE(topics.cmd, topics.reply);
    EXPECT_NE(topics.cmd, RemoteCrypto::topics(counting()).cmd);
}

// Bytes that decode from the text, or nothing.
struct DecodeCase {
    std::string text;
    std::optional<std::string> bytes;
};

TEST(RemoteCrypto, B64DecodeTakesBothAlphabetsWithOrWithoutPaddingAndNothingElse)
{
    // The byte strings that start with NUL are given their length, since a bare literal would end
    // at that first byte. As for leftover bits: six characters hold 36 bits and four bytes use 32,
    // so the last four must be zero. They are in 'w' (110000) but not in 'x' (110001), which is
    // why AAECAx is refused.
    const DecodeCase cases[] = {
        {"-_-_", "\xfb\xff\xbf"},
        {"+/+/", "\xfb\xff\xbf"},
        {"AAECAw", std::string("\0\1\2\3", 4)},
        {"AAECAw==", std::string("\0\1\2\3", 4)},
        {"AAECAwQ", std::string("\0\1\2\3\4", 5)},
        {" \tAAECAw\u3000", std::string("\0\1\2\3", 4)},   // horizontal blanks at the ends, the ideographic one too
        {"", ""},
        {"AAECA", std::nullopt},        // five characters: no whole byte in the last one
        {"AAECAw=", std::string("\0\1\2\3", 4)},   // padding made whole
        {"AAECAw===", std::nullopt},
        {"AAECAx", std::nullopt},       // bits after the last byte: each text has one meaning
        {"AAE CAw", std::nullopt},
        {"AAECAw\n", std::nullopt},     // a line break is no blank
        {"AAEC*w", std::nullopt},
        {"AA=CAw==", std::nullopt},
        {"AAECAw\xc3\xa9", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(RemoteCrypto::b64decode(text), bytes) << text;
}

TEST(RemoteCrypto, KeysAreUsableOnlyAtExactly32Bytes)
{
    const std::string key = RemoteCrypto::b64encode(std::string(32, 'k'));
    EXPECT_TRUE(RemoteCrypto::keyFromText(key));
    EXPECT_TRUE(RemoteCrypto::keyFromText(Base64::encoded(std::string(32, 'k'))));   // the older, standard form
    EXPECT_TRUE(RemoteCrypto::keyFromText(" " + key + "\t"));
    // Blanks are dropped at the ends, but a line break within the text is refused although the
    // characters around it are all good.
    EXPECT_FALSE(RemoteCrypto::keyFromText(key.substr(0, 20) + "\n" + key.substr(20)));
    // 31 and 33 bytes are well-formed base64url, so here it is the length alone that refuses them.
    EXPECT_FALSE(RemoteCrypto::keyFromText(RemoteCrypto::b64encode(std::string(31, 'k'))));
    EXPECT_FALSE(RemoteCrypto::keyFromText(RemoteCrypto::b64encode(std::string(33, 'k'))));
}

// An envelope text with the character at `at` replaced by another one of the alphabet.
std::string flipped(std::string envelope, std::size_t at)
{
    // The replacement always differs from what was there: 'A' becomes 'B' and everything else
    // becomes 'A'. In a last character with four unused bits, 'A' to 'B' sets one of those bits,
    // while any other valid character turned to 'A' changes the tag itself.
    envelope[at] = envelope[at] == 'A' ? 'B' : 'A';
    return envelope;
}

// An envelope of the given decoded size, sealed for `topic`: a plaintext of that size less 28 bytes.
std::string envelopeOf(std::size_t bytes, const std::string& topic)
{
    // Needs at least 28 bytes, as the subtraction is unsigned and would wrap around below that.
    // The 27-byte case is therefore encoded directly. Sealing has to succeed too, since the result
    // is dereferenced unchecked.
    return *RemoteCrypto::seal(counting(), topic, std::string(bytes - 28, 'x'));
}

TEST(RemoteCrypto, EnvelopesOpenOnlyWithTheirKeyTopicAndBytes)
{
    const Key key = counting();
    const auto topics = RemoteCrypto::topics(key);
    // The name has a two-byte character, so the round trip covers text beyond ASCII; the lone \xe9
    // further down is the counterpart that is not UTF-8.
    const std::string text = R"({"n":"1","cmd":"mode","args":{"mode":"on"},"t":1700000000,"dev":"Zoë's phone 7"})";
    const std::string envelope = *RemoteCrypto::seal(key, topics.cmd, text);
    // The decoded size, 28 + 81, leaves unused bits in the last character: those are checked too.
    ASSERT_EQ((28 + text.size()) % 3, 1u);

    struct Case {
        const char* what;
        Key key;
        std::string topic;
        std::string envelope;
        std::optional<std::string> text;
    };
    // The flips aim at the parts of a 109-byte envelope: 12 bytes of nonce, 81 of ciphertext, 16
    // of tag. Character 3 falls in the first 16, which hold the nonce. Character 40 starts in byte
    // 30, within the ciphertext, and the tag begins at character 124 of 146. The size limit
    // belongs to open: seal still makes the envelope of 65,537 bytes that open refuses.
    const Case cases[] = {
        {"round trip", key, topics.cmd, envelope, text},
        {"the pair's other topic", key, topics.reply, envelope, std::nullopt},
        {"another key", counting(1), topics.cmd, envelope, std::nullopt},
        {"flipped in the nonce", key, topics.cmd, flipped(envelope, 3), std::nullopt},
        {"flipped in the ciphertext", key, topics.cmd, flipped(envelope, 40), std::nullopt},
        {"flipped in the tag", key, topics.cmd, flipped(envelope, envelope.size() - 5), std::nullopt},
        {"flipped in the tag's last character", key, topics.cmd, flipped(envelope, envelope.size() - 1),
         std::nullopt},
        {"27 bytes", key, topics.cmd, RemoteCrypto::b64encode(std::string(27, '\0')), std::nullopt},
        {"28 bytes: the empty text", key, topics.cmd, envelopeOf(28, topics.cmd), ""},
        {"65,536 bytes", key, topics.cmd, envelopeOf(65'536, topics.cmd), std::string(65'536 - 28, 'x')},
        {"65,537 bytes", key, topics.cmd, envelopeOf(65'537, topics.cmd), std::nullopt},
        {"not UTF-8 inside", key, topics.cmd, *RemoteCrypto::seal(key, topics.cmd, "caf\xe9"), std::nullopt},
        {"not base64url", key, topics.cmd, envelope + "!", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteCrypto::open(c.key, c.topic, c.envelope), c.text) << c.what;

    EXPECT_NE(*RemoteCrypto::seal(key, topics.cmd, text), envelope) << "a fresh nonce for every envelope";
}

// A random source that always fails, in force while it lives (each test runs in a process of its own).
class FailingRandom {
public:
    // OpenSSL keeps the pointer, not a copy, so the table has to live until the destructor passes
    // null, which brings back the default method.
    FailingRandom() { RAND_set_rand_method(&method_); }
    ~FailingRandom() { RAND_set_rand_method(nullptr); }

private:
    // Zero is how a random method reports failure to OpenSSL.
    static int fail(unsigned char*, int) { return 0; }
    static int status() { return 0; }
    // The slots are seed, bytes, cleanup, add, pseudorand and status. Both ways of drawing bytes
    // fail, and the status says the generator is not seeded.
    RAND_METHOD method_{nullptr, &fail, nullptr, nullptr, &fail, &status};
};

TEST(RemoteCrypto, AFailingRandomSourceGivesNoKeyAndNoEnvelope)
{
    const FailingRandom failing;
    EXPECT_EQ(RemoteCrypto::newKey(), std::nullopt);
    // No nonce is given, so seal has to draw one, and without it there must be no envelope at all.
    EXPECT_EQ(RemoteCrypto::seal(counting(), "quorvello-topic", "text"), std::nullopt);
}

TEST(RemoteCrypto, AllowsTheTwelvePhoneCommandsOnly)
{
    for (const char* name : {"panel", "mode", "preset", "watch", "track", "sleep_now", "set", "power",
                             "power_test", "schema", "wake", "wake_at"})
        EXPECT_TRUE(RemoteCrypto::allowed().contains(name)) << name;
    // "Panel" shows that the case of a name counts.
    for (const char* name : {"", "status", "hold", "release", "config", "open", "quit", "Panel"})
        EXPECT_FALSE(RemoteCrypto::allowed().contains(name)) << name;
    // The count rules out any further name that the second list does not think of.
    EXPECT_EQ(RemoteCrypto::allowed().size(), 12u);
}

TEST(RemoteCrypto, DeviceNamesKeepOnlyShowableCharacters)
{
    const std::string sixty = "Abcdefghij Klmnopqrst Uvwxyz0123 456789abcd efghijklmn opqrstuvw";
    // The limit is 40 characters as a reader sees them. 45 times e with a combining accent is cut
    // to 40 pairs, which are 80 code points. Blanks are trimmed again after the cut: "45678" ends
    // at character 38, the next two are blanks, and so 38 remain. A tab inside is removed without
    // leaving a blank, while the dropped emoji leaves the blanks on both its sides.
    const std::pair<Json, std::optional<std::string>> cases[] = {
        {Json(), std::nullopt},
        {Json(42), std::nullopt},
        {Json(" \t \u3000"), std::nullopt},
        {Json("  Zoë's phone\n"), "Zoë's phone"},
        {Json("Zoë's\tphone"), "Zoë'sphone"},
        {Json("Kid \U0001F469\u200D\U0001F4BB phone"), "Kid  phone"},   // a ZWJ emoji holds a format character
        {Json("\u202Eenohp"), "enohp"},                                  // right-to-left override
        {Json("line\r\nbreak\u2028"), "linebreak"},
        {Json("caf\u00e9 \U0001F1E9\U0001F1EA e\u0301"), "caf\u00e9 \U0001F1E9\U0001F1EA e\u0301"},
        {Json(sixty), "Abcdefghij Klmnopqrst Uvwxyz0123 456789a"},
        {Json("Abcdefghij Klmnopqrst Uvwxyz0123 45678  and more"), "Abcdefghij Klmnopqrst Uvwxyz0123 45678"},
        {Json(repeated("e\u0301", 45)), repeated("e\u0301", 40)},   // characters, not code points
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(RemoteCrypto::deviceName(value), name) << value.dump();
}

} // namespace
} // namespace quorvello
