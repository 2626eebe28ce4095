#pragma once

#include "menubar/AppServices.h"

// The hot key's change of mode.
namespace quorvello::ModeCycle {

// Off becomes When Busy, When Busy becomes Always until turned off, Always becomes Off; saved. Gives the new mode.
Mode advance(AppServices& services);

} // namespace quorvello::ModeCycle
