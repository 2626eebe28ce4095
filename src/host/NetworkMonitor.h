#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// What the system says of the network path that traffic would take now.
struct NetworkPath {
    // The path is usable.
    bool satisfied = false;
    // The path is marked as costly (a phone's hotspot, a metered link).
    bool expensive = false;
    // The path runs over a Wi-Fi interface.
    bool wifi = false;
};

struct InterfaceAddress {
    // The interface's name: "en0", "wlan0", ...
    std::string interface;
    // The IPv4 address in host byte order.
    std::uint32_t ipv4 = 0;
};

// The network path monitor and the interfaces' addresses.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;

    // Follows the network path: `onUpdate` runs on the loop's thread with the path as it is soon after the start
    // and again after every change the system reports (possibly with an unchanged path). Nothing when the
    // system's notifications cannot be had.
    virtual std::unique_ptr<Registration> monitorPath(Loop& loop, std::function<void(const NetworkPath&)> onUpdate) = 0;
    // Every IPv4 address of every interface; nothing when the list cannot be read.
    virtual std::optional<std::vector<InterfaceAddress>> ipv4Addresses() = 0;
};

} // namespace quorvello
