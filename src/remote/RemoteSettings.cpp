/*
 * Moves the pairing record between memory and remote.json, and builds the links that hand a phone
 * its key. Reading is all or nothing: `fromJson` fills a fresh record and gives it up at the first
 * member of a wrong type, and `load` then falls back to the defaults. Because such a fallback
 * could later overwrite keys, `save` sets an undecodable file aside before it writes.
 */
#include "remote/RemoteSettings.h"

#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/Utf8.h"
#include "core/Uuid.h"
#include "platform/NtfyServer.h"
#include "platform/StateFiles.h"

namespace quorvello {

namespace {

std::optional<RemoteSettings> decoded(std::string_view text)
{
    const auto value = JsonText::parse(text);
    return value ? RemoteSettings::fromJson(*value) : std::nullopt;
}

// A remote.json that does not decode may still hold the keys of every phone: it is kept as
// remote.broken-<seconds>.json before anything replaces it. False when it could not be kept.
bool keepBroken(Time now)
{
    const auto text = StateFiles::read(RemoteSettings::file());
    // Nothing needs keeping when no text was read or when it still decodes; only the remaining
    // case makes a copy.
    if (!text || decoded(*text))
        return true;
    return StateFiles::setAside(RemoteSettings::file(), *text, now, 0600).has_value();
}

// Reads the member into `field` when it is there and not null: false when it has another type.
template <typename T, typename Read>
bool readInto(const Json& object, std::string_view key, T& field, Read read)
{
    const Json* value = JsonRead::member(object, key);
    // A missing member counts as success and leaves the default in `field`, so a record without
    // "server" still loads.
    if (!value)
        return true;
    auto parsed = read(*value);
    if (!parsed)
        return false;
    field = std::move(*parsed);
    return true;
}

} // namespace

const std::string& RemoteSettings::defaultServer()
{
    return NtfyServer::publicURL();
}

std::filesystem::path RemoteSettings::file()
{
    return StateFiles::file("remote.json");
}

RemoteSettings RemoteSettings::load(Time now)
{
    RemoteSettings settings;
    if (const auto text = StateFiles::read(file()))
        if (auto stored = decoded(*text))
            settings = std::move(*stored);
    // The old key is used only when no phone is stored, so a record that already has phones gains
    // no extra one. The new phone exists in memory alone until a save, and each load before that
    // gives it an id anew.
    if (settings.phones.empty() && RemoteCrypto::keyFromText(settings.key))
        settings.phones.push_back({Uuid::shortId(), "Phone", settings.key, unixSeconds(now), std::nullopt});
    // A key left here would be saved again, and after the last phone was removed the next load
    // would turn it back into a phone.
    settings.key.clear();
    return settings;
}

bool RemoteSettings::save(Time now) const
{
    const auto json = toJson();
    // The order matters: the write runs only once the record has proved writable as JSON and a
    // broken file has been kept.
    return json && keepBroken(now) && StateFiles::writeDurably(JsonText::compact(*json), file(), 0600);
}

std::vector<PairedPhone> RemoteSettings::usable() const
{
    std::vector<PairedPhone> phonesWithKeys;
    // Phones with a bad key are left out of the result but stay in `phones`, so a later save does
    // not lose them.
    for (const PairedPhone& phone : phones)
        if (phone.keyData())
            phonesWithKeys.push_back(phone);
    return phonesWithKeys;
}

std::optional<std::string> RemoteSettings::pairingLink(const PairedPhone& phone) const
{
    if (!phone.keyData())
        return std::nullopt;
    // The key goes after "#" because browsers do not send the fragment to the page's server.
    std::string link = (panelUrl.empty() ? std::string(builtInPairingPage) : panelUrl) + "#k=" + phone.key;
    if (server != defaultServer())
        link += "&s=" + Utf8::percentEncoded(server);
    return link;
}

std::optional<RemoteSettings> RemoteSettings::fromJson(const Json& value)
{
    const auto phones = [](const Json& list) { return JsonRead::list(list, PairedPhone::fromJson); };
    RemoteSettings settings;
    if (!value.is_object() || !readInto(value, "enabled", settings.enabled, JsonRead::boolean)
        || !readInto(value, "phones", settings.phones, phones)
        || !readInto(value, "server", settings.server, JsonRead::text)
        || !readInto(value, "panelUrl", settings.panelUrl, JsonRead::text)
        || !readInto(value, "key", settings.key, JsonRead::text))
        return std::nullopt;
    return settings;
}

std::optional<Json> RemoteSettings::toJson() const
{
    Json list = Json::array();
    for (const PairedPhone& phone : phones)
        list.push_back(phone.toJson());
    Json object = {{"enabled", enabled}, {"phones", std::move(list)}, {"server", server}, {"panelUrl", panelUrl},
                   {"key", key}};
    // JSON has no form for infinity or NaN, so one such number makes the whole conversion fail.
    if (JsonText::hasNonFinite(object))
        return std::nullopt;
    return object;
}

} // namespace quorvello
