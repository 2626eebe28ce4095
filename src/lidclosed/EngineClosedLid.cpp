#include "engine/Engine.h"

#include <filesystem>

namespace quorvello {

// During a held lid-closed session the recorded changes are wanted; otherwise each one still recorded was not put
// back, named by its executable's file name, in the journal's order.
std::vector<std::string> Engine::unrestored() const
{
    if (lidClosed.get() && holding.get())
        return {};
    std::vector<std::string> names;
    for (const Touched& entry : touched.get())
        names.push_back(std::filesystem::path(entry.path).filename().string());
    return names;
}

// Seams filled in with the lid-closed session: starting it with its changes in their fixed order, applying the
// per-app targets and the settings of a preset, and undoing every change when the lid opens or the hold ends.
void Engine::enterClosed() {}

void Engine::restoreClosedState() {}

void Engine::applyClosedTargets(std::optional<Preset>, const std::set<std::string>&) {}

void Engine::restoreApps() {}

void Engine::reapplyClosedState(std::optional<Preset>) {}

void Engine::restorePowerMode() {}

void Engine::holdDisplayAwake(bool) {}

void Engine::switchScreenOff() {}

} // namespace quorvello
