/*
 * Answers questions about applications and paths from the file system. An identifier is looked up
 * by reading the bundles in each application folder in turn, and the first match wins, so the
 * order of folders and bundles decides between duplicates.
 */
#include "host/linux/LinuxServices.h"

#include "core/Text.h"
#include "core/Utf8.h"
#include "host/AppBundle.h"

#include <algorithm>
#include <filesystem>

namespace quorvello {

namespace fs = std::filesystem;

namespace {

// The application bundles directly in the folder, by name.
std::vector<fs::path> bundlesIn(const fs::path& folder)
{
    std::vector<fs::path> bundles;
    std::error_code error;
    // With the error code a missing or unreadable folder ends the loop instead of throwing, and
    // adds no bundles.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".app" && it->is_directory(error))
            bundles.push_back(it->path());
    }
    // Directory iteration has no set order; sorting makes the same bundle win each time.
    std::ranges::sort(bundles);
    return bundles;
}

} // namespace

std::optional<std::string> LinuxWorkspace::applicationFor(std::string_view bundleIdentifier)
{
    const std::string wanted = Utf8::lowercased(bundleIdentifier);
    for (const std::string& folder : applicationFolders()) {
        for (const fs::path& bundle : bundlesIn(folder)) {
            const auto identifier = AppBundle::names(bundle.string()).identifier;
            if (identifier && Utf8::lowercased(*identifier) == wanted)
                return bundle.string();
        }
    }
    return std::nullopt;
}

bool LinuxWorkspace::exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

std::string LinuxWorkspace::displayName(const std::string& path)
{
    const std::string_view name = Text::lastPathComponent(path);
    // "/Applications/Foo.app" shows as "Foo.app"; a path without a last component is shown whole.
    return std::string(name.empty() ? path : name);
}

std::optional<std::string> LinuxWorkspace::bundleIdentifier(const std::string& path)
{
    return AppBundle::names(path).identifier;
}

} // namespace quorvello
