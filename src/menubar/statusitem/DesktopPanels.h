#pragma once

#include "menubar/Placement.h"

// The desktop's panels as the X11 display has them.
namespace quorvello::DesktopPanels {

// The panels that show, in the app's coordinates on the screens: the windows of other programs that say they are docks
// (_NET_WM_WINDOW_TYPE_DOCK) or that keep lines of the screen from other windows (a strut, which is what marks a panel
// where no window manager runs), of the root's children and of the window manager's clients. A panel holds the tray
// where the window that manages the X11 tray, or a window inside the panel, is of the tray's program. None without an
// X11 display.
Placement::Panels read(const Placement::Screens& screens);

} // namespace quorvello::DesktopPanels
