#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// One absolute path that the system names. On a Mac it is used as written; here it is found under the root of
// the machine the program runs on: the folder named by QUORVELLO_ROOT, or "/" when that is unset or empty.
class SystemPath {
public:
    constexpr explicit SystemPath(std::string_view path) : path_(path) {}

    // The path as the system names it, for texts that must read exactly so.
    constexpr std::string_view named() const { return path_; }
    // The path on this machine.
    std::string resolved() const;

private:
    std::string_view path_;
};

// Every absolute system path the program uses.
namespace SystemPaths {

inline constexpr SystemPath pmset{"/usr/bin/pmset"};
inline constexpr SystemPath sudo{"/usr/bin/sudo"};
inline constexpr SystemPath tmutil{"/usr/bin/tmutil"};
inline constexpr SystemPath defaults{"/usr/bin/defaults"};
inline constexpr SystemPath launchctl{"/bin/launchctl"};
inline constexpr SystemPath osascript{"/usr/bin/osascript"};
inline constexpr SystemPath caffeinate{"/usr/bin/caffeinate"};
inline constexpr SystemPath xcrun{"/usr/bin/xcrun"};
inline constexpr SystemPath open{"/usr/bin/open"};
inline constexpr SystemPath env{"/usr/bin/env"};
inline constexpr SystemPath sh{"/bin/sh"};
inline constexpr SystemPath rm{"/bin/rm"};
inline constexpr SystemPath mkdir{"/bin/mkdir"};
inline constexpr SystemPath ln{"/bin/ln"};
inline constexpr SystemPath mv{"/bin/mv"};
inline constexpr SystemPath install{"/usr/bin/install"};
inline constexpr SystemPath visudo{"/usr/sbin/visudo"};
inline constexpr SystemPath shasum{"/usr/bin/shasum"};

inline constexpr SystemPath sudoersDir{"/private/etc/sudoers.d"};
inline constexpr SystemPath sudoersRule{"/private/etc/sudoers.d/quorvello"};
inline constexpr SystemPath sudoersStaging{"/private/etc/sudoers.d/.quorvello.staging"};
inline constexpr SystemPath cliLinkDir{"/usr/local/bin"};
inline constexpr SystemPath cliLink{"/usr/local/bin/quorvello"};

inline constexpr SystemPath applications{"/Applications"};
inline constexpr SystemPath systemApplications{"/System/Applications"};
inline constexpr SystemPath appBundle{"/Applications/Quorvello.app"};
inline constexpr SystemPath appExecutable{"/Applications/Quorvello.app/Contents/MacOS/Quorvello"};
inline constexpr SystemPath claudeApp{"/Applications/Claude.app"};
inline constexpr SystemPath timeMachinePreferences{"/Library/Preferences/com.apple.TimeMachine"};
inline constexpr SystemPath systemSounds{"/System/Library/Sounds"};
// The program that every booted simulator device runs.
inline constexpr SystemPath launchdSim{"/Library/Developer/CoreSimulator/bin/launchd_sim"};

// The root folder paths are resolved under: "/" or QUORVELLO_ROOT without a trailing slash.
std::string root();
// Any absolute path that the system names, resolved like the table's entries.
std::string resolve(std::string_view absolutePath);
// The inverse of resolve: a path on this machine as the system names it. A path under the root loses the root (the
// root itself is "/"); any other path, and every path when the root is "/", stays as it is. The root is also
// recognised in its canonical form, as the kernel gives the paths of running executables.
std::string named(std::string_view pathOnThisMachine);
// The path as the system names it when it lies in this machine (under its root, or anywhere when the root is "/");
// nothing for a path outside it, such as another emulated machine's.
std::optional<std::string> inMachine(std::string_view pathOnThisMachine);

// The root of the machine in which `path` is the system path `systemPath`: the part of `path` before it
// ("/tmp/m" for "/tmp/m/usr/bin/pmset" and "/usr/bin/pmset"). Nothing when `path` does not end in the system path or
// the root would be "/".
std::optional<std::string> rootBefore(std::string_view path, std::string_view systemPath);
// For a command-line role started without QUORVELLO_ROOT (agents start it with few variables): when this process
// runs the app's executable installed in a machine, QUORVELLO_ROOT is set to that machine's root. Nothing changes
// when it is set already or the executable is anywhere else.
void adoptRootOfExecutable();

} // namespace SystemPaths

} // namespace quorvello
