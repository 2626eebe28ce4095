#pragma once

#include "core/Json.h"
#include "remote/RemoteCrypto.h"

#include <optional>
#include <string>

namespace quorvello {

// A phone paired with this Mac, with a key of its own.
struct PairedPhone {
    // Eight lowercase hexadecimal digits (`Uuid::shortId`).
    std::string id;
    // Shown name: the one given at pairing, then the device name the phone sends with its commands.
    std::string name;
    // The phone's 256-bit key as base64url text (standard Base64 in records of the older form).
    std::string key;
    // Unix seconds when the phone was paired.
    double added = 0;
    // Unix seconds of the last command from this phone that passed the guard.
    std::optional<double> lastSeen;

    bool operator==(const PairedPhone&) const = default;

    // The key's bytes; nothing when its text does not decode to exactly 32 bytes.
    std::optional<RemoteCrypto::Key> keyData() const;

    // "id", "name", "key" and "added" required, "lastSeen" optional; nothing when one is missing or of another type.
    static std::optional<PairedPhone> fromJson(const Json& value);
    // Every field under its own name, "lastSeen" only when set.
    Json toJson() const;
};

} // namespace quorvello
