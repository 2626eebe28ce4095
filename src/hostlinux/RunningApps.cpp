/*
 * Picks running applications by bundle identifier, and enters the calling process among the
 * applications recorded in the machine's state.
 */
#include "host/RunningApps.h"

#include "host/ProcFs.h"
#include "machine/Applications.h"
#include "machine/Machine.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace quorvello {

std::vector<RunningApps::App> RunningApps::withBundleId(std::string_view bundleId)
{
    std::vector<App> apps = list();
    // An exact comparison: identifiers that differ in case do not match.
    std::erase_if(apps, [&](const App& app) { return app.bundleId != bundleId; });
    return apps;
}

bool RunningApps::registerSelf(std::string_view bundleId, std::string_view bundlePath)
{
    const Machine machine = Machine::current();
    const pid_t self = ::getpid();
    // Process ids are reused; the start time tells this process from a later one with the same id.
    const auto start = ProcFs::startTime(self);
    if (!machine.exists() || !start)
        return false;
    App app;
    app.pid = self;
    app.start = *start;
    app.bundleId = std::string(bundleId);
    app.bundlePath = std::string(bundlePath);
    // Outside a bundle the executable's file name serves as the name, "tool" for "/opt/tool", and
    // the policy keeps its default.
    if (bundlePath.ends_with(".app")) {
        const AppBundle::Info info = AppBundle::info(std::string(bundlePath));
        app.name = info.names.name;
        app.policy = info.policy;
    } else if (auto executable = ProcFs::path(self)) {
        app.name = std::filesystem::path(*executable).filename().string();
    }
    return machine.update([&](MachineState& state) { Applications::record(state, app); }).has_value();
}

} // namespace quorvello
