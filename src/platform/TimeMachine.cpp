/*
 * Switches automatic backups off and on through tmutil, with a marker file as the only memory of
 * having done so. The marker is written before the switch off and deleted after the switch on, so
 * an interruption in between still leaves resume something to act on.
 */
#include "platform/TimeMachine.h"

#include "core/Text.h"
#include "host/SystemPaths.h"
#include "platform/Shell.h"

#include <string>

namespace quorvello::TimeMachine {

namespace {

// `tmutil <verb>` as root through `sudo -n`; true when it exited with 0.
bool tmutilAsRoot(const std::string& verb)
{
    return Shell::runPrivileged(SystemPaths::sudo.resolved(), {"-n", SystemPaths::tmutil.resolved(), verb}).code == 0;
}

} // namespace

StateFiles::Path marker()
{
    return StateFiles::file("timemachine-restore");
}

bool paused()
{
    return StateFiles::exists(marker());
}

bool autoBackupOn()
{
    const auto read = Shell::run(SystemPaths::defaults.resolved(),
                                 {"read", SystemPaths::timeMachinePreferences.resolved(), "AutoBackup"});
    // Any output other than "1" counts as off: pause then leaves backups alone, while resume still
    // tries to enable them.
    return Text::trimmed(read.out) == "1";
}

bool pause()
{
    if (paused() || !autoBackupOn())
        return true;
    StateFiles::touch(marker());
    if (!paused())
        return false;
    if (tmutilAsRoot("disable"))
        return true;
    StateFiles::remove(marker());
    return false;
}

bool resume()
{
    if (!paused())
        return true;
    if (!autoBackupOn() && !tmutilAsRoot("enable"))
        return false;
    StateFiles::remove(marker());
    return true;
}

} // namespace quorvello::TimeMachine
