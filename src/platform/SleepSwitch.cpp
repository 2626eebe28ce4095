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

Taken take(bool releasePending)
{
    noteOwner();
    StateFiles::touch(holdMarker());
    if (!StateFiles::exists(holdMarker()))
        return Taken::unrecorded;
    if (switchOff())
        return Taken::off;
    if (!releasePending)
        StateFiles::remove(holdMarker());
    return Taken::refused;
}

bool switchOff()
{
    return Shell::pmsetRoot({"-a", "disablesleep", "1"});
}

bool release()
{
    if (!notOurs() && !switchSleepOn())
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
