#pragma once

#include "platform/ConfigEnums.h"

// The app's light or dark look.
namespace quorvello::Appearance {

// Gives the whole application (the popover included) the light or the dark palette, or back the desktop's own
// for `system`; where the desktop gives none, `system` is the dark palette when the desktop prefers a dark look and
// the light one otherwise.
void apply(AppearanceChoice choice);

} // namespace quorvello::Appearance
