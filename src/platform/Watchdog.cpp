/*
 * Gathers the changes still in force from three sources: the process journal, the system's sleep
 * setting and the marker files. The lines come out in the order in which the code asks for them.
 */
#include "platform/Watchdog.h"

#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Journal.h"
#include "platform/PowerModeRestore.h"
#include "platform/Registry.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "platform/TimeMachine.h"

#include <sys/types.h>

#include <string_view>
#include <utility>

namespace quorvello::Watchdog {

namespace {

std::string touchedLine(bool paused, std::string_view path, pid_t pid)
{
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole text is the name:
    // "/usr/bin/node" and "node" both show as "node".
    return std::string(paused ? "paused " : "slowed ") + std::string(path.substr(path.rfind('/') + 1)) + " (pid "
        + std::to_string(pid) + ")";
}

} // namespace

std::vector<std::string> systemChanges()
{
    std::vector<std::string> lines;
    if (const auto entries = Journal::load()) {
        for (const Touched& entry : *entries)
            lines.push_back(touchedLine(entry.paused, entry.path, entry.pid));
    } else {
        // touched.json is damaged: what resume-pids still names is in force.
        for (const Journal::Listed& process : Journal::listedForResume())
            lines.push_back(touchedLine(true, process.path, process.pid));
    }

    const bool hold = StateFiles::exists(SleepSwitch::holdMarker());
    // The setting counts even without the hold marker, unless notOurs says otherwise. A marker
    // while sleep is on gets its own line, so the two lines never appear together.
    if (Registry::sleepDisabled() && (hold || !SleepSwitch::notOurs()))
        lines.emplace_back("sleep is switched off (pmset disablesleep 1)");
    else if (hold)
        lines.emplace_back("hold marker present");

    // The array's order is the order of the output. For these four, the marker's existence alone
    // decides; its content is not read.
    const std::pair<StateFiles::Path, const char*> markers[] = {
        {PowerModeRestore::marker(), "Low Power Mode changed"},
        {TimeMachine::marker(), "Time Machine automatic backups paused"},
        {Brightness::marker(), "screen dimmed to zero"},
        {DisplayPower::marker(), "built-in screen switched off"},
    };
    for (const auto& [marker, line] : markers)
        if (StateFiles::exists(marker))
            lines.emplace_back(line);
    return lines;
}

} // namespace quorvello::Watchdog
