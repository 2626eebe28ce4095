/*
 * Works out what an application bundle calls itself: the folder's name stands first, and the
 * Info.plist entries replace it where they are present as strings.
 */
#include "platform/AppBundle.h"

#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/PropertyList.h"

#include <filesystem>

namespace quorvello::AppBundle {

Names names(const std::string& bundlePath)
{
    // Set before the plist is read, so the early return below still has a name;
    // "/Applications/Notes.app" gives "Notes".
    Names names{std::filesystem::path(bundlePath).stem().string(), std::nullopt};
    const auto plist = Files::read(std::filesystem::path(bundlePath) / "Contents" / "Info.plist");
    const auto info = plist ? PropertyList::parse(*plist) : std::nullopt;
    if (!info || !info->is_object())
        return names;
    const auto text = [&](std::string_view key) { return JsonRead::requiredMember(*info, key, JsonRead::text); };
    if (auto shown = text("CFBundleDisplayName"))
        names.name = std::move(*shown);
    else if (auto name = text("CFBundleName"))
        names.name = std::move(*name);
    names.identifier = text("CFBundleIdentifier");
    return names;
}

} // namespace quorvello::AppBundle
