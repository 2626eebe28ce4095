/*
 * Lists the running applications found in the cached machine state, or none without a state.
 */
#include "hostlinux/LinuxServices.h"

#include "machine/Applications.h"
#include "machine/StateCache.h"

namespace quorvello {

std::vector<RunningApps::App> LinuxRunningApps::list()
{
    const auto state = StateCache::current();
    return state ? Applications::running(*state) : std::vector<App>{};
}

} // namespace quorvello
