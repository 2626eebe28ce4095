#include "engine/Engine.h"

#include "platform/Procs.h"

namespace quorvello {

// A hold lasts until its end has passed and, when it names a process, while that very process runs: one made
// before the last boot, gone, or replaced by another under the same pid has ended.
bool Engine::isLive(const Hold& hold) const
{
    if (hold.until && clock_.now() > *hold.until)
        return false;
    if (!hold.pid)
        return true;
    if (hold.created < Hold::bootTime())
        return false;
    const auto start = Procs::startTime(*hold.pid);
    return start && (!hold.pidStart || *hold.pidStart == *start);
}

// Seams filled in with the holds' file: runtime.json carries the holds across restarts.
void Engine::saveRuntime() {}

void Engine::restoreRuntime() {}

// Seams filled in with the holds' operations: adding and ending holds, Always for a while, and sleep now.
Hold Engine::addHold(const std::string&, std::optional<double>, std::optional<std::int32_t>,
                     std::optional<std::int32_t>)
{
    return {};
}

int Engine::releaseHold(const std::optional<std::string>&)
{
    return 0;
}

int Engine::releaseHolds(std::int32_t, const std::optional<std::string>&)
{
    return 0;
}

void Engine::stayAwake(std::optional<int>) {}

void Engine::stayAwake(Time) {}

void Engine::sleepNow() {}

} // namespace quorvello
