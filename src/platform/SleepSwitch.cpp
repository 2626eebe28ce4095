/*
 * Turns system sleep off and on through pmset as root, guided by the current state in the registry
 * and two marker files that record who holds the switch. Taking writes the markers before pmset
 * runs; releasing reads them to decide whether sleep may come back on. Callers therefore have to
 * pair take() with release() rather than call switchOff() alone.
 */
#include "platform/SleepSwitch.h"

#include "platform/Registry.h"
#include "platform/Shell.h"

namespace quorvello::SleepSwitch {

namespace {

bool switchSleepOn()
{
    return Shell::pmsetRoot({"-a", "disablesleep", "0"});
}

} // namespace

StateFiles::Path holdMarker()
{
    return StateFiles::file("hold");
}

StateFiles::Path offBeforeMarker()
{
    return StateFiles::file("sleep-off-before");
}

bool notOurs()
{
    return StateFiles::exists(offBeforeMarker());
}

void noteOwner()
{
    if (Registry::sleepDisabled() && !StateFiles::exists(holdMarker()) && !notOurs())
        StateFiles::touch(offBeforeMarker());
}

Taken take(bool alreadyOurs)
{
    // Has to come before the touch: once "hold" exists, noteOwner() no longer records another
    // owner.
    noteOwner();
    if (!StateFiles::touch(holdMarker()))
        return Taken::unrecorded;
    if (Registry::sleepDisabled() || switchOff())
        return Taken::off;
    if (!alreadyOurs)
        StateFiles::remove(holdMarker());
    return Taken::refused;
}

bool switchOff()
{
    return Shell::pmsetRoot({"-a", "disablesleep", "1"});
}

bool release()
{
    if (!notOurs() && Registry::sleepDisabled() && !switchSleepOn())
        return false;
    StateFiles::remove(holdMarker());
    return true;
}

bool forceOn()
{
    if (!switchSleepOn())
        return false;
    StateFiles::remove(offBeforeMarker());
    return true;
}

} // namespace quorvello::SleepSwitch
