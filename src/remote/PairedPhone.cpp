/*
 * Converts a paired phone's record to and from JSON, and decodes its key text when the bytes are
 * needed.
 */
#include "remote/PairedPhone.h"

#include "core/JsonRead.h"

namespace quorvello {

std::optional<RemoteCrypto::Key> PairedPhone::keyData() const
{
    return RemoteCrypto::keyFromText(key);
}

// The key is only checked to be text, so a record whose key does not decode still loads, and
// keyData() then gives nothing.
std::optional<PairedPhone> PairedPhone::fromJson(const Json& value)
{
    auto id = JsonRead::requiredMember(value, "id", JsonRead::text);
    auto name = JsonRead::requiredMember(value, "name", JsonRead::text);
    auto key = JsonRead::requiredMember(value, "key", JsonRead::text);
    const auto added = JsonRead::requiredMember(value, "added", JsonRead::number);
    if (!id || !name || !key || !added)
        return std::nullopt;
    PairedPhone phone{std::move(*id), std::move(*name), std::move(*key), *added, std::nullopt};
    // A "lastSeen" of another type rejects the whole record.
    if (!JsonRead::optionalMember(value, "lastSeen", phone.lastSeen, JsonRead::number))
        return std::nullopt;
    return phone;
}

Json PairedPhone::toJson() const
{
    Json object = {{"id", id}, {"name", name}, {"key", key}, {"added", added}};
    if (lastSeen)
        object["lastSeen"] = *lastSeen;
    return object;
}

} // namespace quorvello
