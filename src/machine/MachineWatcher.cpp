#include "machine/MachineWatcher.h"

#include "machine/StateCache.h"

#include <utility>

namespace quorvello {

std::unique_ptr<MachineWatcher> MachineWatcher::start(Machine machine, Loop& loop, OnChange onChange)
{
    StateFileWatch watch(machine);
    if (!watch.watching())
        return nullptr;
    std::unique_ptr<MachineWatcher> watcher(new MachineWatcher(std::move(machine), std::move(watch),
                                                               std::move(onChange)));
    watcher->task_ = loop.watch(watcher->watch_.fd(), [w = watcher.get()] { w->onReadable(); });
    return watcher;
}

MachineWatcher::MachineWatcher(Machine machine, StateFileWatch watch, OnChange onChange)
    : machine_(std::move(machine)), watch_(std::move(watch)), onChange_(std::move(onChange)),
      current_(StateCache::of(machine_))
{
    if (!current_)
        current_ = std::make_shared<const MachineState>();
}

void MachineWatcher::onReadable()
{
    if (!watch_.changed())
        return;
    // Every watcher of the process shares one reading of the changed state.
    auto now = StateCache::of(machine_);
    if (!now || now->json() == current_->json())
        return;
    auto before = std::exchange(current_, std::move(now));
    onChange_(*before, *current_);
}

} // namespace quorvello
