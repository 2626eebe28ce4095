#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a launch of the app ends: active (it holds the single-instance lock and builds everything), handing the
// launch over to an installed copy that runs, waiting for the lock, or passive for good. The facts are read once
// at launch; the decision itself is a pure function of them and of whether the lock could be taken.
namespace quorvello::Launch {

// A running application with this app's bundle identifier, other than this process.
struct Peer {
    std::string bundlePath;
    bool bundleExists = false;
};

struct Facts {
    // The main bundle's path, such as "/Applications/Quorvello.app", resolved on this machine.
    std::string bundlePath;
    // The machine's applications folder, "/Applications" on a Mac, without a trailing slash.
    std::string applications;
    // In the order the system lists them.
    std::vector<Peer> peers;
    // The environment's XCODE_RUNNING_FOR_PREVIEWS, DYLD_INSERT_LIBRARIES and QUORVELLO_ACTIVE.
    std::optional<std::string> previews;
    std::optional<std::string> insertedLibraries;
    std::optional<std::string> forceActive;
    // Something exists at /Applications/Quorvello.app.
    bool installedCopyExists = false;
    // The process's arguments, its own path included.
    std::size_t argumentCount = 1;
};

enum class Outcome {
    active,
    // Posts "open" to the first peer and quits.
    handOver,
    // Passive, retrying the lock every 3 seconds.
    waitForLock,
    // Passive until it quits.
    passive,
};

// The copy runs from the applications folder: its bundle path begins with it and a slash.
bool inApplications(const Facts& facts);
// Whether the lock is tried at all: not by a copy outside the applications folder that runs as a preview or
// defers to the installed copy.
bool triesLock(const Facts& facts);
// The outcome, given whether the lock was taken (ignored when it was not tried).
Outcome decide(const Facts& facts, bool lockHeld);

// The facts of this process: its main bundle, the running applications with `bundleId` but this process, the
// environment and its number of arguments (its own path included).
Facts gather(std::string_view bundleId, std::size_t argumentCount);

} // namespace quorvello::Launch
