#pragma once

#include "host/SystemPaths.h"
#include "machine/Machine.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Simulator devices ("simulators" in the state). A booted device is a real process named launchd_sim, started
// from the machine's copy of that executable, so that process scans find it as they would on a Mac.
namespace quorvello::Simulators {

struct Device {
    std::string udid;
    std::string name;
    bool booted = false;
    // The device's launchd_sim process while booted.
    pid_t pid = 0;
    std::uint64_t pidStart = 0;
};

// The executable booted devices run, as the system names its path.
inline constexpr std::string_view launchdSimPath = SystemPaths::launchdSim.named();

std::vector<Device> list(const MachineState& state);
void store(MachineState& state, const std::vector<Device>& devices);

// Boots the device of that name (adding it when the machine has none), starting its process; an error text when
// it cannot.
std::optional<std::string> boot(const Machine& machine, const std::string& name);
// Shuts down the booted devices that `which` names ("all", a name or a udid), ending their processes. The number
// of devices shut down.
int shutdown(const Machine& machine, const std::string& which);

} // namespace quorvello::Simulators
