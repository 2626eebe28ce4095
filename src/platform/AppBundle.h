#pragma once

#include <optional>
#include <string>

// What an application bundle ("/Applications/Name.app") calls itself, from its Contents/Info.plist.
namespace quorvello::AppBundle {

struct Names {
    // "CFBundleDisplayName" when it is a string, else "CFBundleName" when it is one, else the bundle folder's name
    // without its extension.
    std::string name;
    // "CFBundleIdentifier" when it is a string.
    std::optional<std::string> identifier;

    bool operator==(const Names&) const = default;
};

// A bundle whose Info.plist cannot be read as an XML property list (missing, binary, broken) is named after its
// folder and has no identifier.
Names names(const std::string& bundlePath);

} // namespace quorvello::AppBundle
