#pragma once

#include <optional>
#include <string>

// What an application bundle ("/Applications/Name.app") says of itself in its Contents/Info.plist.
namespace quorvello::AppBundle {

struct Names {
    // "CFBundleDisplayName" when it is a string, else "CFBundleName" when it is one, else the bundle folder's name
    // without its extension.
    std::string name;
    // "CFBundleIdentifier" when it is a string.
    std::optional<std::string> identifier;

    bool operator==(const Names&) const = default;
};

// How a running app shows itself: with a Dock icon and menus (regular), with neither but with windows of its own
// (accessory, "LSUIElement"), or not at all (prohibited, "LSBackgroundOnly").
enum class ActivationPolicy { regular, accessory, prohibited };

struct Info {
    Names names;
    // Contents/MacOS/<"CFBundleExecutable"> when that key is a string.
    std::optional<std::string> executable;
    // Contents/Resources/<"CFBundleIconFile"> when that key is a string, with ".icns" added to a name without an
    // extension.
    std::optional<std::string> icon;
    // Prohibited when "LSBackgroundOnly" is true, else accessory when "LSUIElement" is true, else regular.
    ActivationPolicy policy = ActivationPolicy::regular;
    // The version people see, "CFBundleShortVersionString", when it is a string.
    std::optional<std::string> shortVersion;

    bool operator==(const Info&) const = default;
};

// A bundle whose Info.plist cannot be read as an XML property list (missing, binary, broken) is named after its
// folder, has no identifier, executable or version, and is a regular app.
Info info(const std::string& bundlePath);
Names names(const std::string& bundlePath);

} // namespace quorvello::AppBundle
