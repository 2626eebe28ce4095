#pragma once

#include "menubar/Placement.h"

// The screens as Qt has them now, for Placement.
namespace quorvello::QtScreens {

// Each of Qt's screens in its order, with its available geometry as the space the panels leave.
Placement::Screens read();

} // namespace quorvello::QtScreens
