// open: `open [-g] -b <bundle id>` starts the application bundle with that identifier found in the machine's
// /Applications, unless an application with that identifier runs already. The app starts in a session of its own
// with the caller's environment.
#include "core/Files.h"
#include "core/PropertyList.h"
#include "host/RunningApps.h"
#include "machine/Spawn.h"
#include "machine/tools/StandIns.h"

#include <filesystem>
#include <iostream>

namespace quorvello::StandIns {

namespace {

namespace fs = std::filesystem;

// The executable of the bundle in the folder whose Info.plist has this identifier.
std::optional<std::string> executableFor(const std::string& applications, const std::string& bundleId)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(applications, error)) {
        if (entry.path().extension() != ".app")
            continue;
        auto text = Files::read(entry.path() / "Contents" / "Info.plist");
        auto info = text ? PropertyList::parse(*text) : std::nullopt;
        if (!info || jsonMember<std::string>(*info, "CFBundleIdentifier") != bundleId)
            continue;
        auto name = jsonMember<std::string>(*info, "CFBundleExecutable");
        if (name)
            return (entry.path() / "Contents" / "MacOS" / *name).string();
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
    auto executable = executableFor(invocation.machine.path(SystemPaths::applications.named()), *bundleId);
    if (!executable) {
        std::cerr << "Unable to find application with identifier " << *bundleId << "\n";
        return 1;
    }
    // A running application, not any process of the executable: the command-line tool is the app's executable too.
    if (!RunningApps::withBundleId(*bundleId).empty())
        return 0;
    if (!Spawn::start(*executable, {*executable}, {.newSession = true}))
        return fail(invocation, "cannot start " + *executable);
    return 0;
}

} // namespace quorvello::StandIns
