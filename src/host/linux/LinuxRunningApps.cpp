/*
 * Takes the running applications from the machine state; without a state the list is empty.
 */
#include "host/linux/LinuxServices.h"

#include "machine/Applications.h"
#include "machine/Machine.h"

namespace quorvello {

std::vector<RunningApps::App> LinuxRunningApps::list()
{
    const auto state = Machine::current().read();
    return state ? Applications::running(*state) : std::vector<App>{};
}

} // namespace quorvello
