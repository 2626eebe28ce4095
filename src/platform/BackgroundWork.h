#pragma once

#include "platform/ProcessPass.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The work that no app window shows, found in one pass over the processes: booted simulator devices with their
// processes, preview hosts, test runs, an agent driving Xcode, and background processes holding the speakers
// open. The lid-closed session pauses some of it; nothing here changes a process.
namespace quorvello::BackgroundWork {

// What one scan found.
struct Found {
    // Every booted device's "launchd_sim" with all its descendants, the "SimMetalHost" processes and the Simulator
    // app, without the simulator service processes; in no particular order.
    std::vector<pid_t> simulators;
    // Preview hosts that are no simulator processes, in the order scanned.
    std::vector<pid_t> previews;
    // Processes holding the audio output busy through a power assertion, with their names.
    std::map<pid_t, std::string> audio;
    // A test runner or build tool runs.
    bool testsRunning = false;
    // Xcode's MCP bridge runs: an agent drives Xcode.
    bool agentUsesXcode = false;
    // Booted simulator devices: one "launchd_sim" each.
    int simulatorDevices = 0;

    bool operator==(const Found&) const = default;
};

// Scans the processes of the pass, by the paths of their executables as the system names them, the paths' file names,
// and their parents. A process whose executable path cannot be read is left out; one whose parent cannot be read is
// in no device's tree. Simulator and preview processes are this machine's only: a device is a process running this
// machine's launchd_sim (SystemPaths::launchdSim), and the Simulator app, "SimMetalHost" and the preview hosts
// ("PreviewShellMac", "previewsd", "XCPreviewAgent" and "PreviewShell") count when their executables lie in this
// machine. Tests run when a process is named "xcodebuild", "xctest", "simctl", "XCTestAgent" or ends in "-Runner";
// a path holding "CoreSimulatorService", "com.apple.CoreSimulator." or "SimulatorTrampoline" is the simulator
// service's, never a simulator process, even inside a device's tree.
Found scan(const ProcessPass& processes);
// The processes for which a power assertion uses the audio output ("ResourcesUsed" holding an entry beginning
// "audio-out", or, failing that, an "AssertName" containing ".context.preventuseridlesleep"), counted for the
// process it is held on behalf of when it names one. Each is named from `names`, else by its executable's file
// name, else "pid <n>"; "coreaudiod", pids below 2 and this process are left out. Empty when the query fails.
std::map<pid_t, std::string> audioHolders(const std::map<pid_t, std::string>& names);

} // namespace quorvello::BackgroundWork
