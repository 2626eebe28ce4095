// open: `open [-g] -b <bundle id>` starts the application bundle with that identifier found in the machine's
// /Applications and records it as a running application, unless an application with that identifier runs already.
// The app starts in a session of its own with the caller's environment.
#include "host/AppBundle.h"
#include "machine/Applications.h"
#include "machine/tools/StandIns.h"

#include <filesystem>
#include <iostream>

namespace quorvello::StandIns {

namespace {

namespace fs = std::filesystem;

struct Found {
    std::string bundlePath;
    AppBundle::Info info;
};

// The bundle in the folder whose Info.plist has this identifier and names an executable.
std::optional<Found> bundleWith(const std::string& applications, const std::string& bundleId)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(applications, error)) {
        if (entry.path().extension() != ".app")
            continue;
        AppBundle::Info info = AppBundle::info(entry.path().string());
        if (info.names.identifier == bundleId && info.executable)
            return Found{entry.path().string(), std::move(info)};
    }
    return std::nullopt;
}

} // namespace

int open(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    std::optional<std::string> bundleId;
    const auto& args = invocation.args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-b" && i + 1 < args.size())
            bundleId = args[++i];
        else if (args[i] != "-g")
            return fail(invocation, "usage: open [-g] -b <bundle id>");
    }
    if (!bundleId)
        return fail(invocation, "usage: open [-g] -b <bundle id>");
    if (auto status = knobFailure(invocation, *current, "open", "open -b " + *bundleId))
        return *status;
    const auto found = bundleWith(invocation.machine.path(SystemPaths::applications.named()), *bundleId);
    if (!found) {
        std::cerr << "Unable to find application with identifier " << *bundleId << "\n";
        return 1;
    }
    // Looked at and recorded under the machine's lock, so that two at once start one app. A running application
    // counts, not any process of the executable: the command-line tool is the app's executable too.
    bool started = true;
    const int status = change(invocation, [&](MachineState& state) {
        for (const RunningApps::App& app : Applications::running(state))
            if (app.bundleId == *bundleId)
                return;
        started = Applications::launch(state, found->bundlePath, found->info).has_value();
    });
    if (status != 0)
        return status;
    return started ? 0 : fail(invocation, "cannot start " + *found->info.executable);
}

} // namespace quorvello::StandIns
