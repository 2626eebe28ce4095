/*
 * Keeps a list of simulated devices in the machine's state and backs each booted one with a real
 * waiting process. boot() starts the process and then records its pid and start time through
 * Machine::update; shutdown() uses that pair to find the process again and end it. Both go through
 * list() and store(), which translate between the JSON entries and Device.
 */
#include "machine/Simulators.h"

#include "host/ProcFs.h"
#include "machine/Spawn.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace quorvello::Simulators {

namespace {

// A device process does nothing but wait to be shut down: the system's sleep program serves, under the name the
// process scan looks for.
constexpr const char* deviceProgram = "/bin/sleep";

// Draws 32 random hexadecimal digits in groups of 8, 4, 4, 4 and 12; a dash goes before each group
// but the first.
std::string newUdid()
{
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string udid;
    for (int group : {8, 4, 4, 4, 12}) {
        if (!udid.empty())
            udid += '-';
        for (int i = 0; i < group; ++i)
            udid += "0123456789ABCDEF"[digit(random)];
    }
    return udid;
}

bool installed(const std::string& executable)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(executable, error))
        return true;
    // A failure here needs no check of its own: without the folder the copy below fails too and
    // returns false.
    fs::create_directories(fs::path(executable).parent_path(), error);
    return fs::copy_file(deviceProgram, executable, error);
}

} // namespace

std::vector<Device> list(const MachineState& state)
{
    std::vector<Device> devices;
    auto it = state.json().find("simulators");
    if (it == state.json().end() || !it->is_array())
        return devices;
    for (const Json& entry : *it) {
        if (!entry.is_object())
            continue;
        Device device;
        device.udid = jsonMember<std::string>(entry, "udid").value_or("");
        device.name = jsonMember<std::string>(entry, "name").value_or("");
        // Any other state, or none, reads as not booted.
        device.booted = jsonMember<std::string>(entry, "state") == "Booted";
        device.pid = jsonMember<pid_t>(entry, "pid").value_or(0);
        device.pidStart = jsonMember<std::uint64_t>(entry, "pidStart").value_or(0);
        devices.push_back(std::move(device));
    }
    return devices;
}

// Rebuilds the whole array from the fields of Device, so other keys of an entry, and entries that
// list() skipped, are not kept.
void store(MachineState& state, const std::vector<Device>& devices)
{
    Json entries = Json::array();
    for (const Device& device : devices) {
        Json entry = {{"udid", device.udid}, {"name", device.name}, {"state", device.booted ? "Booted" : "Shutdown"}};
        // A device that is shut down loses its pid, which list() then reads back as 0.
        if (device.booted) {
            entry["pid"] = device.pid;
            entry["pidStart"] = device.pidStart;
        }
        entries.push_back(std::move(entry));
    }
    state.json()["simulators"] = std::move(entries);
}

// Returns nothing on success and the error text otherwise.
std::optional<std::string> boot(const Machine& machine, const std::string& name)
{
    auto state = machine.read();
    if (!state)
        return "no machine at " + machine.root();
    // The record alone isn't enough: if the process has ended or its pid now belongs to another,
    // the device can be booted again.
    for (const Device& device : list(*state))
        if (device.name == name && device.booted && ProcFs::isSame(device.pid, device.pidStart))
            return "Unable to boot device in current state: Booted";

    const std::string executable = machine.path(launchdSimPath);
    if (!installed(executable))
        return "cannot install " + executable;
    // With "infinity" the sleep program waits until it gets a signal.
    auto pid = Spawn::start(executable, {executable, "infinity"}, {.newSession = true});
    auto start = pid ? ProcFs::startTime(*pid) : std::nullopt;
    if (!start)
        return "cannot start " + executable;

    // Works on the state that update() passes in, not on the copy read above, which may be out of
    // date by now.
    bool stored = machine.update([&](MachineState& current) {
        auto devices = list(current);
        // A known name keeps its entry and UDID; only a new name gets a fresh one.
        auto it = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.name == name; });
        if (it == devices.end())
            it = devices.insert(devices.end(), Device{newUdid(), name});
        it->booted = true;
        it->pid = *pid;
        it->pidStart = *start;
        store(current, devices);
    }).has_value();
    // Without a record shutdown() could never find the process, so it is ended here.
    if (!stored) {
        ::kill(*pid, SIGTERM);
        return "cannot record the device in " + machine.stateFile();
    }
    return std::nullopt;
}

int shutdown(const Machine& machine, const std::string& which)
{
    int count = 0;
    machine.update([&](MachineState& current) {
        auto devices = list(current);
        for (Device& device : devices) {
            // One call can match several devices: "all" takes every booted one, and a name takes
            // each device that bears it.
            if (!device.booted || (which != "all" && which != device.name && which != device.udid))
                continue;
            // The start time guards against signalling a stranger that got the pid later. A device
            // whose process is already gone is still marked as shut down and counted.
            if (ProcFs::isSame(device.pid, device.pidStart))
                ::kill(device.pid, SIGTERM);
            device.booted = false;
            ++count;
        }
        store(current, devices);
    });
    return count;
}

} // namespace quorvello::Simulators
