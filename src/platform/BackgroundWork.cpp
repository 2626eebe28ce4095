/*
 * Sorts the running processes into simulator devices, previews, test runs and audio holders. scan
 * goes over the pass twice: the first round collects names, flags and device roots, deviceTrees
 * then expands the roots, and the second round corrects that set by path and picks the previews.
 * The names gathered on the way are handed to audioHolders, which asks the power assertions who
 * uses the audio output and can also be called alone.
 */
#include "platform/BackgroundWork.h"

#include "core/JsonRead.h"
#include "core/Numbers.h"
#include "host/SystemPaths.h"
#include "platform/ProcessAssertions.h"
#include "platform/Procs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

namespace quorvello::BackgroundWork {

namespace {

using namespace std::string_view_literals;

constexpr auto previewNames = std::to_array({"PreviewShellMac"sv, "previewsd"sv, "XCPreviewAgent"sv, "PreviewShell"sv});
constexpr auto testNames = std::to_array({"xcodebuild"sv, "xctest"sv, "simctl"sv, "XCTestAgent"sv});
// Searched for anywhere in a path, unlike the two name lists above, which must equal the whole
// file name.
constexpr auto simServiceMarkers =
    std::to_array({"CoreSimulatorService"sv, "com.apple.CoreSimulator."sv, "SimulatorTrampoline"sv});

bool isOneOf(std::string_view name, std::span<const std::string_view> names)
{
    return std::ranges::find(names, name) != names.end();
}

// Every process of the devices' trees, walked depth first from each device's root through the processes scanned.
std::set<pid_t> deviceTrees(const std::vector<pid_t>& roots, const ProcessPass& processes,
                            const std::map<pid_t, std::string>& scanned)
{
    std::set<pid_t> tree;
    for (const pid_t root : roots) {
        std::vector<pid_t> stack{root};
        while (!stack.empty()) {
            const pid_t pid = stack.back();
            stack.pop_back();
            // A process already in the tree is not expanded again, so overlapping roots or a loop
            // in the parent links cannot keep the walk going.
            if (!tree.insert(pid).second)
                continue;
            // A child that was not scanned is not followed, so its own descendants are not reached
            // through it either.
            if (const auto below = processes.children().find(pid); below != processes.children().end())
                std::ranges::copy_if(below->second, std::back_inserter(stack),
                                     [&](pid_t child) { return scanned.contains(child); });
        }
    }
    return tree;
}

// The resources are asked first; the name is the fallback for an assertion that lists no audio
// output among them.
bool usesAudio(const Json& assertion)
{
    const auto resources = JsonRead::requiredMember(assertion, "ResourcesUsed", JsonRead::texts);
    if (resources && std::ranges::any_of(*resources, [](const std::string& r) { return r.starts_with("audio-out"); }))
        return true;
    const auto name = JsonRead::requiredMember(assertion, "AssertName", JsonRead::text);
    return name && name->find(".context.preventuseridlesleep") != std::string::npos;
}

// Prefers the names the caller already has, so the system is asked only for a process outside
// them. A path without a slash is kept whole, since rfind then gives npos and adding 1 wraps it to
// 0.
std::string nameOf(pid_t pid, const std::map<pid_t, std::string>& names)
{
    if (const auto known = names.find(pid); known != names.end())
        return known->second;
    if (const auto path = Procs::path(pid))
        return path->substr(path->rfind('/') + 1);
    return "pid " + Numbers::integer(pid);
}

} // namespace

Found scan(const ProcessPass& processes)
{
    Found found;
    std::vector<pid_t> seen;
    std::map<pid_t, std::string> names;
    std::vector<pid_t> roots;
    for (const pid_t pid : processes.pids()) {
        // Looked up by a pid the same pass has just listed, so the result is dereferenced without
        // a test.
        const ProcessPass::Process& process = *processes.find(pid);
        if (!process.path || process.path->empty())
            continue;
        const std::string& named = process.named;
        const std::string name = named.substr(named.rfind('/') + 1);
        // `seen` and `names` are filled together: the second round relies on it when it calls
        // names.at.
        seen.push_back(pid);
        names[pid] = name;
        if (process.inMachine && named == SystemPaths::launchdSim.named())
            roots.push_back(pid);
        // Test runners and the bridge below count without the inMachine condition that device
        // roots, previews and the Simulator app must meet.
        if (isOneOf(name, testNames) || name.ends_with("-Runner"))
            found.testsRunning = true;
        if (named.ends_with("/Developer/usr/bin/mcpbridge"))
            found.agentUsesXcode = true;
    }

    // Needs the finished `names`, because a child may be listed before or after its parent; hence
    // the second round over `seen`.
    std::set<pid_t> simulators = deviceTrees(roots, processes, names);
    for (const pid_t pid : seen) {
        const std::string& name = names.at(pid);
        const ProcessPass::Process& process = *processes.find(pid);
        const std::string& path = process.named;
        const auto marks = [&](std::string_view marker) { return path.find(marker) != std::string::npos; };
        if (std::ranges::any_of(simServiceMarkers, marks)) {
            // Only the service process itself is taken out. Descendants that the walk found
            // beneath it stay unless their own paths carry a marker.
            simulators.erase(pid);
            continue;
        }
        if (!process.inMachine)
            continue;
        if (name == "SimMetalHost" || path.ends_with("/Simulator.app/Contents/MacOS/Simulator"))
            simulators.insert(pid);
        // Tested last, once the process has had its chance to join the simulators, so that no pid
        // is listed both as a simulator and as a preview.
        if (isOneOf(name, previewNames) && !simulators.contains(pid))
            found.previews.push_back(pid);
    }

    found.simulators.assign(simulators.begin(), simulators.end());
    found.audio = audioHolders(names);
    found.simulatorDevices = static_cast<int>(roots.size());
    return found;
}

std::map<pid_t, std::string> audioHolders(const std::map<pid_t, std::string>& names)
{
    std::map<pid_t, std::string> holders;
    const auto all = ProcessAssertions::byProcess();
    if (!all)
        return holders;
    const pid_t own = ::getpid();
    for (const auto& [holder, assertions] : *all)
        for (const Json& assertion : assertions) {
            if (!usesAudio(assertion))
                continue;
            // An assertion held by 200 on behalf of 345 is counted for 345; one that names nobody
            // is counted for 200.
            const pid_t pid =
                JsonRead::requiredMember(assertion, "AssertionOnBehalfOfPID", JsonRead::whole<pid_t>).value_or(holder);
            if (pid < 2 || pid == own)
                continue;
            // Keyed by pid, so several assertions for one process leave a single entry.
            if (std::string name = nameOf(pid, names); name != "coreaudiod")
                holders[pid] = std::move(name);
        }
    return holders;
}

} // namespace quorvello::BackgroundWork
