// Which installed or running application a text names.
#include "commands/CommandCenter.h"

#include "core/Utf8.h"
#include "host/Host.h"

#include <algorithm>

namespace quorvello {

namespace {

using ResolvedApp = CommandCenter::ResolvedApp;
using RunningApp = RunningApps::App;

// A bundle's shown name without its extension.
std::string withoutExtension(std::string name)
{
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

std::optional<ResolvedApp> running(const RunningApp& app)
{
    if (!app.bundlePath)
        return std::nullopt;
    return ResolvedApp{app.name.value_or(""), app.bundleId, *app.bundlePath};
}

} // namespace

std::optional<ResolvedApp> CommandCenter::resolveApp(std::string_view text)
{
    // A text that is empty would be part of every name; a control character (NUL above all) would cut or change
    // the paths it is looked up at.
    const std::string typed(Utf8::withoutBlanksAtEnds(text));
    if (typed.empty() || Utf8::hasControl(typed))
        return std::nullopt;
    const std::string lower = Utf8::lowercased(typed);
    Workspace& workspace = *Host::current().workspace;

    // The path of a bundle.
    if (typed.ends_with(".app") && workspace.exists(typed))
        return ResolvedApp{withoutExtension(workspace.displayName(typed)), workspace.bundleIdentifier(typed), typed};

    // A bundle identifier, kept as typed.
    if (const auto bundle = workspace.applicationFor(typed))
        return ResolvedApp{withoutExtension(workspace.displayName(*bundle)), typed, *bundle};

    // The name of a running app of any kind, spelt as it spells it. One that runs from no bundle ends the search
    // among running apps by name.
    const std::vector<RunningApp> apps = Host::current().runningApps->list();
    const auto named = std::ranges::find_if(
        apps, [&](const RunningApp& app) { return app.name && Utf8::lowercased(*app.name) == lower; });
    if (named != apps.end()) {
        if (auto found = running(*named))
            return found;
    }

    // A bundle of that name in an application folder, named as typed.
    for (const std::string& folder : Workspace::applicationFolders()) {
        const std::string path = folder + "/" + typed + ".app";
        if (workspace.exists(path))
            return ResolvedApp{typed, workspace.bundleIdentifier(path), path};
    }

    // Contained in the name of exactly one regular app.
    const RunningApp* only = nullptr;
    for (const RunningApp& app : apps) {
        if (app.policy != RunningApps::ActivationPolicy::regular || !app.name ||
            Utf8::lowercased(*app.name).find(lower) == std::string::npos)
            continue;
        if (only)
            return std::nullopt;
        only = &app;
    }
    return only ? running(*only) : std::nullopt;
}

} // namespace quorvello
