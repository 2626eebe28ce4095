#pragma once

#include "host/Dock.h"

// Whether the app shows in the Dock, as the setting "showInDock" has it.
namespace quorvello::DockPresence {

// On: the regular policy, with an icon in the Dock. Off: the accessory policy, without one, unless an ordinary
// window of the app shows (visible, not a panel or tool window, not kept above the others), which keeps the policy
// as it is.
void apply(bool showInDock, Dock& dock);
// A window of the app shows that is neither a panel, a tool window nor a popup, at the normal level.
bool ordinaryWindowShows();

} // namespace quorvello::DockPresence
