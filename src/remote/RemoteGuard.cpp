/*
 * Refuses malformed, stale, repeated and too frequent commands from what it holds in memory.
 * `check` changes only `seen` and `recent`, so an accepted id reaches the disk when `save` is
 * called. `load` brings back the ids but not `recent`, so the rate count starts again from zero.
 */
#include "remote/RemoteGuard.h"

#include "core/Json.h"
#include "core/Utf8.h"
#include "platform/StateFiles.h"

#include <algorithm>

namespace quorvello {

namespace {

constexpr std::size_t longestId = 64;
// How far the phone's send time may lie ahead of the Mac's clock.
constexpr double furthestAhead = 60;
// How long an accepted id is remembered: the largest age of any command and then some.
constexpr double remembered = 10'860;
constexpr double rateWindow = 60;
constexpr std::size_t mostPerWindow = 30;

// remote-seen.json dates its entries in seconds since 1 January 2001, 00:00:00 UTC.
constexpr double unixSecondsAt2001 = 978'307'200;

} // namespace

std::optional<std::string> RemoteGuard::check(double t, std::string_view id, double maxAge, Time now)
{
    if (id.empty() || Utf8::firstCharacters(id, longestId).size() < id.size())
        return "bad id";
    const double n = unixSeconds(now);
    // With a `maxAge` of 120 and the clock at 1,000, send times from 880 to 1,060 pass, both ends
    // included.
    if (t + maxAge < n || n + furthestAhead < t)
        return "too old or from the future (check the phone's clock)";
    // A command dated 60 seconds ahead with a `maxAge` of 10,800 still passes the time test 10,860
    // seconds after it was accepted, so its id must not be forgotten sooner.
    std::erase_if(seen, [&](const auto& entry) { return secondsBetween(entry.second, now) > remembered; });
    if (seen.contains(id))
        return "already handled";
    std::erase_if(recent, [&](Time accepted) { return secondsBetween(accepted, now) > rateWindow; });
    // This test precedes the recording, so a command refused here can be sent again later under
    // the same id.
    if (recent.size() >= mostPerWindow)
        return "too many commands, wait a minute";
    seen.insert_or_assign(std::string(id), now);
    recent.push_back(now);
    return std::nullopt;
}

std::filesystem::path RemoteGuard::file()
{
    return StateFiles::file("remote-seen.json");
}

RemoteGuard RemoteGuard::load()
{
    RemoteGuard guard;
    const auto text = StateFiles::read(file());
    const auto value = text ? JsonText::parse(*text) : std::nullopt;
    if (!value || !value->is_object())
        return guard;
    for (const auto& [id, seconds] : value->items()) {
        // One entry of another type discards the ids already read as well.
        if (!seconds.is_number())
            return {};
        guard.seen.emplace(id, fromUnixSeconds(seconds.get<double>() + unixSecondsAt2001));
    }
    return guard;
}

bool RemoteGuard::save() const
{
    Json object = Json::object();
    for (const auto& [id, accepted] : seen)
        object[id] = unixSeconds(accepted) - unixSecondsAt2001;
    return StateFiles::writeDurably(JsonText::compact(object), file());
}

} // namespace quorvello
