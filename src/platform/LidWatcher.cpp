/*
 * Hands the callback to the host's power management and keeps the registration it gives back in a
 * watcher, which owns it.
 */
#include "platform/LidWatcher.h"

#include "host/Host.h"

namespace quorvello {

std::unique_ptr<LidWatcher> LidWatcher::create(Loop& loop, std::function<void()> onChange)
{
    auto registration = Host::current().powerManagement->watchRootDomain(loop, std::move(onChange));
    if (!registration)
        return nullptr;
    return std::unique_ptr<LidWatcher>(new LidWatcher(std::move(registration)));
}

} // namespace quorvello
