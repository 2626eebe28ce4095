#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The applications running on this machine, as the system's workspace lists them. A process that has decided to
// run as the app records itself here; the command-line tool and the MCP server, though the same executable, never
// do, so they never count as a running application. The records live in the emulated machine, and the record of a
// process that has ended is skipped.
namespace quorvello::RunningApps {

struct App {
    pid_t pid = 0;
    // The process's start time in microseconds since 1970: a pid reused by another process is not the app.
    std::uint64_t start = 0;
    std::string bundleId;
    // The folder of the application bundle, such as "/Applications/Quorvello.app".
    std::string bundlePath;

    bool operator==(const App&) const = default;
};

// Records this process as a running application with the bundle identifier, started from that bundle, and drops
// the records of processes that have ended. False when the machine could not be changed.
bool registerSelf(std::string_view bundleId, std::string_view bundlePath);
// The running applications with the bundle identifier, in the order they registered.
std::vector<App> withBundleId(std::string_view bundleId);

} // namespace quorvello::RunningApps
