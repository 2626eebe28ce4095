/*
 * Turns the path reports of the host's network monitor into two flags and tells the owner only
 * when one of them flips. The hotspot test stands apart: it asks for the machine's addresses at
 * each call and uses neither flag.
 */
#include "platform/NetWatch.h"

#include "host/Host.h"

#include <algorithm>
#include <array>

namespace quorvello {

namespace {

constexpr std::uint32_t hotspotNetwork = 0xAC140A00; // 172.20.10.0
constexpr std::uint32_t hotspotMask = 0xFFFFFFF0;    // /28

bool ethernetType(std::string_view interface)
{
    constexpr std::array<std::string_view, 3> prefixes{"en", "eth", "wl"};
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [interface](std::string_view prefix) { return interface.starts_with(prefix); });
}

} // namespace

NetWatch::NetWatch(Loop& loop, std::function<void()> onChange)
    : onChange_(std::move(onChange)),
      monitor_(Host::current().network->monitorPath(loop, [this](const NetworkPath& path) { apply(path); }))
{
}

void NetWatch::apply(const NetworkPath& path)
{
    const bool online = path.satisfied;
    const bool expensiveWiFi = online && path.expensive && path.wifi;
    if (online == online_ && expensiveWiFi == expensiveWiFi_)
        return;
    // Both flags are stored before the callback runs, so that it reads the new values from
    // online() and expensiveWiFi().
    online_ = online;
    expensiveWiFi_ = expensiveWiFi;
    if (onChange_)
        onChange_();
}

bool NetWatch::inIPhoneHotspotRange()
{
    auto addresses = Host::current().network->ipv4Addresses();
    return addresses && std::any_of(addresses->begin(), addresses->end(), [](const InterfaceAddress& entry) {
               return ethernetType(entry.interface) && (entry.ipv4 & hotspotMask) == hotspotNetwork;
           });
}

} // namespace quorvello
