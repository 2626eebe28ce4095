/*
 * Tells the operating system's own executables from the person's by the folder their path begins
 * with.
 */
#include "platform/AppUsage.h"

#include "host/SystemPaths.h"

#include <algorithm>
#include <array>

namespace quorvello {

bool AppUsage::isSystemPath(std::string_view path)
{
    static constexpr std::array<std::string_view, 5> systemFolders = {"/System/", "/usr/libexec/", "/usr/sbin/",
                                                                       "/sbin/", "/Library/Apple/"};
    const std::string named = SystemPaths::named(path);
    // Tested before the folders: "/System/Cryptexes/App/System/Applications/Safari.app" begins
    // with "/System/" and would otherwise count as the system's.
    if (named.find("/Cryptexes/App/System/Applications/") != std::string::npos)
        return false;
    return std::ranges::any_of(systemFolders, [&](std::string_view folder) { return named.starts_with(folder); });
}

} // namespace quorvello
