#include "engine/Engine.h"

namespace quorvello {

void Engine::apply(Config next, bool save)
{
    if (next == config.get())
        return;
    // Leaving Always ends its timed period and forgets the mode it replaced, before anything is saved.
    if (next.mode != config->mode && next.mode != Mode::on) {
        next.alwaysUntil.reset();
        next.modeBeforeAlways.reset();
    }
    config = std::move(next);
    if (save && !previewOnly)
        saveConfig();
    // The safety record, the watch lists and a running lid-closed session follow the new settings here, with
    // the rest of the settings handling.
    evaluate();
}

std::optional<Time> Engine::onUntil() const
{
    if (config->mode != Mode::on || !config->alwaysUntil)
        return std::nullopt;
    return fromUnixSeconds(*config->alwaysUntil);
}

// Seams filled in with the rest of the settings handling: the safety settings that a hand edit may only make
// stricter, and the reload of config.json when it changes on disk, through the folder watcher or the tick's check
// of its modification time.
void Engine::enforceSafety() {}

void Engine::watchConfigFolder() {}

void Engine::reloadConfigIfEdited() {}

} // namespace quorvello
