#pragma once

#include "platform/ConfigEnums.h"

// The app's light or dark look.
namespace quorvello::Appearance {

// Gives the whole application (the popover included) the light or the dark palette, or back the desktop's own
// for `system`.
void apply(AppearanceChoice choice);

} // namespace quorvello::Appearance
