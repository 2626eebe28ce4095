/*
 * Reads an application bundle's Info.plist into its names, paths, version and activation policy.
 * info() starts from values that hold without a plist and overwrites them key by key, so a missing
 * key or one of the wrong type leaves its default. names() does the same full read and keeps only
 * the names.
 */
#include "host/AppBundle.h"

#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/PropertyList.h"
#include "host/SystemLog.h"

#include <filesystem>
#include <mutex>

namespace quorvello::AppBundle {

namespace {

// Says once in the system log that no bundle's Info.plist can be read here, and why: without their identifiers, apps
// get no rules of their own either.
void tellWhenUnreadable()
{
    static std::once_flag told;
    // Asked before the flag is touched: one broken plist, while property lists can be read in
    // general, logs nothing and does not use up the single message.
    if (const auto why = PropertyList::unavailable())
        std::call_once(told, [&] {
            SystemLog::write("Quorvello: apps show by their folders' names and get no rules of their own: " + *why);
        });
}

} // namespace

Info info(const std::string& bundlePath)
{
    const std::filesystem::path bundle(bundlePath);
    Info info;
    // Set first so that the early return below still gives a name: "Name" for
    // "/Applications/Name.app".
    info.names.name = bundle.stem().string();
    const auto plist = Files::read(bundle / "Contents" / "Info.plist");
    const auto keys = plist ? PropertyList::parse(*plist) : std::nullopt;
    // A plist that could not be read from disk stays silent; only one that was read but not parsed
    // leads to the message.
    if (plist && !keys)
        tellWhenUnreadable();
    if (!keys || !keys->is_object())
        return info;
    const auto text = [&](std::string_view key) { return JsonRead::requiredMember(*keys, key, JsonRead::text); };
    const auto isTrue = [&](std::string_view key) {
        // An empty optional does not equal true, so a missing or non-boolean key counts as false.
        return JsonRead::requiredMember(*keys, key, JsonRead::boolean) == true;
    };
    if (auto shown = text("CFBundleDisplayName"))
        info.names.name = std::move(*shown);
    else if (auto name = text("CFBundleName"))
        info.names.name = std::move(*name);
    info.names.identifier = text("CFBundleIdentifier");
    if (auto executable = text("CFBundleExecutable"))
        info.executable = (bundle / "Contents" / "MacOS" / *executable).string();
    info.shortVersion = text("CFBundleShortVersionString");
    if (auto icon = text("CFBundleIconFile")) {
        std::filesystem::path file = bundle / "Contents" / "Resources" / *icon;
        // "AppIcon" becomes "AppIcon.icns", while "AppIcon.png" stays as it is.
        if (!file.has_extension())
            file += ".icns";
        info.icon = file.string();
    }
    if (isTrue("LSBackgroundOnly"))
        info.policy = ActivationPolicy::prohibited;
    else if (isTrue("LSUIElement"))
        info.policy = ActivationPolicy::accessory;
    return info;
}

Names names(const std::string& bundlePath)
{
    return info(bundlePath).names;
}

} // namespace quorvello::AppBundle
