#pragma once

#include <QColor>

#include <optional>

// The colour the system tray asks its icons to draw their ordinary parts in, where it asks: the first of the colours
// of _NET_SYSTEM_TRAY_COLORS on the window that manages the X11 system tray of the app's screen. Nothing without
// an X11 display or such a tray, and where the tray asks for none.
namespace quorvello::SystemTrayColours {

std::optional<QColor> normal();

} // namespace quorvello::SystemTrayColours
