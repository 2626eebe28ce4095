#pragma once

#include "host/AppBundle.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The applications running on this machine, as the system's workspace lists them. An app is recorded when it is
// launched (`open -b`, `quorvello-machine launch`), and a process that decides to run as this app records itself;
// the command-line tool and the MCP server, though the same executable, never do, so they never count as a running
// application. The record of a process that has ended is skipped.
class RunningApps {
public:
    using ActivationPolicy = AppBundle::ActivationPolicy;

    struct App {
        pid_t pid = 0;
        // The process's start time in microseconds since 1970: a pid reused by another process is not the app.
        std::uint64_t start = 0;
        std::optional<std::string> bundleId;
        // The folder of the application bundle, such as "/Applications/Quorvello.app".
        std::optional<std::string> bundlePath;
        // The name the app shows to the person.
        std::optional<std::string> name;
        ActivationPolicy policy = ActivationPolicy::regular;

        bool operator==(const App&) const = default;
    };

    virtual ~RunningApps() = default;

    // The running applications, in the order they registered.
    virtual std::vector<App> list() = 0;
    // Those of them with the bundle identifier.
    std::vector<App> withBundleId(std::string_view bundleId);

    // Records this process in the emulated machine as a running application with the bundle identifier, started
    // from that bundle, named and shown as its Info.plist says (a folder that is no ".app" bundle: named after the
    // executable, regular); an earlier record of this process is replaced and those of processes that have ended
    // are dropped. False when there is no machine or it could not be changed.
    static bool registerSelf(std::string_view bundleId, std::string_view bundlePath);
};

} // namespace quorvello
