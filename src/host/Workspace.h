#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The system's workspace as the program asks it about applications that are installed and about paths (the
// application for a bundle identifier, and what the file manager shows of a path), and as it opens addresses and
// shows files. Its running applications are `RunningApps`.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The bundle of the installed application with this identifier, letter case ignored as the system ignores it;
    // nothing when no application has it.
    virtual std::optional<std::string> applicationFor(std::string_view bundleIdentifier) = 0;
    // Whether something is at the path (a link counts by what it leads to).
    virtual bool exists(const std::string& path) = 0;
    // The name the file manager shows for the path.
    virtual std::string displayName(const std::string& path) = 0;
    // The identifier of the bundle at the path; nothing when it is no bundle, cannot be read or names none.
    virtual std::optional<std::string> bundleIdentifier(const std::string& path) = 0;
    // The image file the bundle at the path names as its icon; nothing when it names none (the file
    // itself may be missing).
    virtual std::optional<std::string> iconFile(const std::string& path) = 0;
    // Opens the address with the application the system gives its scheme: System Settings for
    // "x-apple.systempreferences:<pane>". Returns at once; false when it could not be handed on.
    virtual bool openURL(const std::string& url) = 0;
    // Shows the file, selected in its folder, in the file manager. Returns at once; false when it could not be asked.
    virtual bool reveal(const std::string& path) = 0;

    // The scheme of System Settings' addresses; what follows it names a pane.
    static constexpr std::string_view settingsScheme = "x-apple.systempreferences:";

    // The folders applications are installed in, on this machine, in the order they are searched: /Applications,
    // /System/Applications and the Applications folder in the home folder (when HOME is set).
    static std::vector<std::string> applicationFolders();
};

} // namespace quorvello
