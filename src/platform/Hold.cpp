/*
 * Turns holds into JSON and back. Unset fields are left out when writing, and reading takes a
 * missing key as unset, so the two directions match. Dates are written in whole seconds, so a hold
 * whose times carry a fraction does not compare equal after a round trip.
 */
#include "platform/Hold.h"

#include "core/IsoTime.h"
#include "core/JsonRead.h"
#include "platform/Procs.h"

namespace quorvello {

std::optional<Hold> Hold::fromJson(const Json& value)
{
    auto id = JsonRead::requiredMember(value, "id", JsonRead::text);
    auto reason = JsonRead::requiredMember(value, "reason", JsonRead::text);
    auto created = JsonRead::requiredMember(value, "created", JsonRead::date);
    // All three are checked before any is dereferenced below.
    if (!id || !reason || !created)
        return std::nullopt;
    Hold hold;
    hold.id = std::move(*id);
    hold.reason = std::move(*reason);
    hold.created = *created;
    // The first value that fails ends the chain, and the partly filled hold is dropped with it.
    if (!JsonRead::optionalMember(value, "until", hold.until, JsonRead::date) ||
        !JsonRead::optionalMember(value, "pid", hold.pid, JsonRead::whole<std::int32_t>) ||
        !JsonRead::optionalMember(value, "owner", hold.owner, JsonRead::whole<std::int32_t>) ||
        !JsonRead::optionalMember(value, "pidStart", hold.pidStart, JsonRead::whole<std::uint64_t>))
        return std::nullopt;
    return hold;
}

Json Hold::toJson() const
{
    Json object = {{"id", id}, {"reason", reason}, {"created", IsoTime::format(created)}};
    if (until)
        object["until"] = IsoTime::format(*until);
    if (pid)
        object["pid"] = *pid;
    if (owner)
        object["owner"] = *owner;
    if (pidStart)
        object["pidStart"] = *pidStart;
    return object;
}

Json Hold::listJson(const std::vector<Hold>& holds)
{
    // Made an array outright, so that no holds give [] instead of null.
    Json list = Json::array();
    for (const Hold& hold : holds)
        list.push_back(hold.toJson());
    return list;
}

std::optional<std::vector<Hold>> Hold::listFromJson(const Json& value)
{
    return JsonRead::list(value, Hold::fromJson);
}

Time Hold::bootTime()
{
    return Procs::bootTime();
}

} // namespace quorvello
