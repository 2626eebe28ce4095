#pragma once

#include "core/AesGcm.h"
#include "core/Json.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

// What the Mac and a paired phone agree on, besides the relay's own HTTP interface: the phone's key and how it is
// written, the two relay topics of a key, the sealed envelope that travels as a relay message, the commands a phone
// may send, the cleaning of the device name it reports and the shaping of the replies. Pure: no state, no I/O.
namespace quorvello::RemoteCrypto {

// A phone's 256-bit key.
using Key = AesGcm::Key;

// The two relay topics of a phone: "quorvello-" and 24 lowercase hexadecimal digits each.
struct Topics {
    std::string cmd;     // phone to Mac
    std::string reply;   // Mac to phone
};

// Bytes as base64url text: Base64 with "-" and "_" for "+" and "/", without "=" padding.
std::string b64encode(std::string_view bytes);
// The bytes of base64url or standard Base64 text, padded or not, after the horizontal blanks at its ends are
// removed. Nothing when a character or the length is wrong (a line break or a blank inside included).
std::optional<std::string> b64decode(std::string_view text);
// The key of base64url (or standard Base64) text: nothing unless it decodes to exactly 32 bytes.
std::optional<Key> keyFromText(std::string_view text);

// A fresh key from the system's random source, as base64url text of 43 characters; nothing when the random source
// fails.
std::optional<std::string> newKey();
// The topics of a key: SHA-256 of the topic's label and the key bytes, its first 12 bytes in hexadecimal.
Topics topics(const Key& key);

// The envelope of a text: AES-GCM under the key with a fresh random nonce and the topic as additional data, written
// as base64url of the nonce, the ciphertext and the tag. Nothing when the random source or the cipher fails.
std::optional<std::string> seal(const Key& key, std::string_view topic, std::string_view text);
// The same with the nonce given. A nonce must never be used twice with one key: only known-answer checks give one.
std::optional<std::string> seal(const Key& key, std::string_view topic, std::string_view text,
                                const AesGcm::Nonce& nonce);
// The text of an envelope sealed with this key for this topic. Nothing when the envelope does not decode, holds
// fewer than 28 or more than 65,536 bytes, fails authentication or does not hold UTF-8 text.
std::optional<std::string> open(const Key& key, std::string_view topic, std::string_view envelope);

// The commands a phone may send.
const std::set<std::string, std::less<>>& allowed();
// The device name a phone reports, cleaned for showing: line breaks and characters holding a control or format
// code point dropped, cut to 40 characters, without blanks at its ends. Nothing when the value is no text or
// nothing is left.
std::optional<std::string> deviceName(const Json& value);

// The reply sent to the phone for a command's reply: its "ok", "error" and "next", and the phone status snapshot
// `panel` under "panel", trimmed in a fixed order toward 2,800 bytes of compact JSON. For "schema", the settings
// rows instead of the snapshot.
Json phoneReply(const Json& reply, Json panel, std::string_view cmd);

} // namespace quorvello::RemoteCrypto
