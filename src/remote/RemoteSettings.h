#pragma once

#include "core/Clock.h"
#include "core/Json.h"
#include "remote/PairedPhone.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The phone remote's record, remote.json in the state folder: whether remote control is on, the paired phones, the
// relay server and the pairing page. Changes are made on a copy that becomes current once it is saved.
struct RemoteSettings {
    // The public ntfy server: the relay by default.
    static const std::string& defaultServer();
    // The built-in pairing page, used while `panelUrl` is empty.
    static constexpr std::string_view builtInPairingPage = "https://quorvello.zelmorand.com/remote/";

    bool enabled = false;
    // In pairing order.
    std::vector<PairedPhone> phones;
    // Base URL of the relay server.
    std::string server = defaultServer();
    // Address of the pairing page; empty for the built-in one.
    std::string panelUrl;
    // The single key of the older form of the record: read only to migrate it, empty after every load.
    std::string key;

    bool operator==(const RemoteSettings&) const = default;

    static std::filesystem::path file();

    // The record on disk: the defaults when remote.json is missing or does not decode, an older record's single key
    // turned into a phone named "Phone" added at `now`. Never writes.
    static RemoteSettings load(Time now);
    // Writes remote.json durably, owner-only. A remote.json that does not decode is first kept as
    // remote.broken-<Unix seconds of now>.json. False, with nothing on disk changed but maybe that copy, when a step
    // fails.
    bool save(Time now) const;

    // The phones whose key decodes to 32 bytes, in stored order.
    std::vector<PairedPhone> usable() const;
    // The page address with the phone's key and, unless it is the default, the relay server in its fragment, for
    // the pairing QR code. Nothing when the phone's key is unusable.
    std::optional<std::string> pairingLink(const PairedPhone& phone) const;

    // Every key of the object optional, null taking the default; nothing when a key has another type or a phone
    // does not decode.
    static std::optional<RemoteSettings> fromJson(const Json& value);
    // Every field; nothing when a number cannot be written in JSON.
    std::optional<Json> toJson() const;
};

} // namespace quorvello
