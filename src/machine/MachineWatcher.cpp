/*
 * Turns notices about the state file into callbacks with the state before and after, dropping
 * those that changed nothing.
 */
#include "machine/MachineWatcher.h"

#include "machine/StateCache.h"

#include <filesystem>
#include <utility>

namespace quorvello {

std::unique_ptr<MachineWatcher> MachineWatcher::start(Machine machine, Loop& loop, OnChange onChange)
{
    std::error_code error;
    if (!std::filesystem::is_directory(machine.folder(), error))
        return nullptr;
    return std::unique_ptr<MachineWatcher>(new MachineWatcher(std::move(machine), loop, std::move(onChange)));
}

MachineWatcher::MachineWatcher(Machine machine, Loop& loop, OnChange onChange)
    : machine_(std::move(machine)), onChange_(std::move(onChange))
{
    watch_.emplace(loop, machine_.stateFile(), pollInterval, [this] { look(); });
    current_ = StateCache::of(machine_);
    // current() dereferences the pointer unchecked, so an empty state stands in when there is no
    // reading.
    if (!current_)
        current_ = std::make_shared<const MachineState>();
}

void MachineWatcher::look()
{
    // Every watcher of the process shares one reading of the changed state.
    auto now = StateCache::of(machine_);
    // A failed reading keeps the last state. Equal pointers spare the full comparison, which
    // catches rewrites with the same content.
    if (!now || now == current_ || now->json() == current_->json())
        return;
    // Swapped before the callback, so current() already gives the new state there.
    auto before = std::exchange(current_, std::move(now));
    onChange_(*before, *current_);
}

} // namespace quorvello
