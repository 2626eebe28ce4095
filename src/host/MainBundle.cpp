/*
 * Derives the bundle's folder, identifier and version from executablePath(), asked anew on each
 * call. The path is cut as text, without looking at the disk, and an unknown executable gives
 * nothing throughout.
 */
#include "host/MainBundle.h"

#include "host/AppBundle.h"

#include <utility>

namespace quorvello {

std::optional<std::string> MainBundle::bundlePath()
{
    auto executable = executablePath();
    return executable ? std::optional(bundleOf(*executable)) : std::nullopt;
}

std::optional<AppBundle::Info> MainBundle::info()
{
    const auto executable = executablePath();
    const auto bundle = executable ? outermostBundle(*executable) : std::nullopt;
    return bundle ? std::optional(AppBundle::info(*bundle)) : std::nullopt;
}

std::optional<std::string> MainBundle::bundleIdentifier()
{
    auto bundle = info();
    return bundle ? std::move(bundle->names.identifier) : std::nullopt;
}

std::optional<std::string> MainBundle::shortVersion()
{
    auto bundle = info();
    return bundle ? std::move(bundle->shortVersion) : std::nullopt;
}

std::optional<std::string> outermostBundle(std::string_view executable)
{
    // The slash in the pattern passes over a folder like "x.apps/"; adding 4 keeps ".app" without
    // it: "/A/Q.app/Contents/q" gives "/A/Q.app".
    if (const auto app = executable.find(".app/"); app != std::string_view::npos)
        return std::string(executable.substr(0, app + 4));
    return std::nullopt;
}

std::string bundleOf(std::string_view executable)
{
    if (auto bundle = outermostBundle(executable))
        return std::move(*bundle);
    const auto slash = executable.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // For "/tool" the slash is at 0, where the cut would leave an empty path.
    return std::string(slash == 0 ? "/" : executable.substr(0, slash));
}

} // namespace quorvello
