#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// What one application, or one executable outside any application, draws now.
struct AppUsage {
    // The outermost bundle's path for a process inside an application bundle, else the executable's name.
    std::string id;
    std::string name;
    std::optional<std::string> bundleID;
    // Summed over its processes, averaged since the previous sample.
    double watts = 0;
    // CPU time per second of wall time, summed over its processes (1.0: one core fully busy).
    double cores = 0;
    // Its processes, in the order they were met.
    std::vector<std::int32_t> pids;
    // The first of them belongs to the operating system itself.
    bool system = false;

    bool operator==(const AppUsage&) const = default;

    // Whether an executable belongs to the operating system itself, by its path as the system names it (without
    // the machine's root, SystemPaths::named): a path under "/System/", "/usr/libexec/", "/usr/sbin/", "/sbin/"
    // or "/Library/Apple/", unless it lies in "/Cryptexes/App/System/Applications/", whose apps are the person's.
    static bool isSystemPath(std::string_view path);
};

} // namespace quorvello
