#pragma once

#include "host/Shortcuts.h"

#include <optional>

// The app's actions as the system's Shortcuts lists them, with the app shortcuts that run them by a phrase, and the
// one place a run reaches its action.
namespace quorvello {
class Engine;
}

namespace quorvello::QuorvelloShortcuts {

// The three actions and their app shortcuts, in order.
const Shortcuts::Catalog& catalog();
// Performs the run on the loop's thread against the active app's engine (null when none runs here): Keep Mac Awake
// with its "minutes" when that is a whole number (else its default). Nothing for an action the app does not have.
std::optional<Shortcuts::Answer> perform(const Shortcuts::Run& run, Engine* engine);

} // namespace quorvello::QuorvelloShortcuts
