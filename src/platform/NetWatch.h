#pragma once

#include "core/Loop.h"
#include "host/NetworkMonitor.h"

#include <functional>
#include <memory>
#include <string_view>

namespace quorvello {

// Follows the network path for as long as it lives: whether the machine is online, and whether it is on an
// expensive Wi-Fi network (a phone's hotspot). Used on the loop's thread.
class NetWatch {
public:
    // Starts following the path. `onChange` runs on the loop's thread each time either value changes, and only
    // then; never after the watch is destroyed.
    explicit NetWatch(Loop& loop, std::function<void()> onChange = {});
    NetWatch(const NetWatch&) = delete;
    NetWatch& operator=(const NetWatch&) = delete;

    // The path is usable. True until the system says otherwise.
    bool online() const { return online_; }
    // Online over Wi-Fi on a path marked expensive.
    bool expensiveWiFi() const { return expensiveWiFi_; }

    // The machine has an IPv4 address in the range a phone's Personal Hotspot hands out (172.20.10.0/28) on an
    // Ethernet-type interface: a name beginning with "en", or Linux's "eth" and "wl".
    static bool inIPhoneHotspotRange();
    // Opens the Wi-Fi page of the system settings.
    static constexpr std::string_view wifiSettingsURL = "x-apple.systempreferences:com.apple.wifi-settings-extension";

private:
    void apply(const NetworkPath& path);

    bool online_ = true;
    bool expensiveWiFi_ = false;
    std::function<void()> onChange_;
    // Last, so that it stops before the rest goes.
    std::unique_ptr<Registration> monitor_;
};

} // namespace quorvello
