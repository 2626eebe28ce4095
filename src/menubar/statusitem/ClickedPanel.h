#pragma once

#include "menubar/Placement.h"

#include <QPoint>
#include <QRect>

#include <optional>

// What the popover and the menus hang from for a status item in a tray: the panel it is in, read from the display
// (DesktopPanels) when asked, on the screens as Qt has them now.
namespace quorvello::ClickedPanel {

// After a click on a tray's icon that the tray told at the point, in the display's pixels (nothing where it told
// none), the pointer where it is now: Placement::clicked.
Placement::Anchor after(std::optional<QPoint> told);
// Before any click on a tray's icon: Placement::beforeClick.
Placement::Anchor beforeClick();
// The item's own window, in the app's coordinates: Placement::around.
Placement::Anchor around(const QRect& item);
// The panel the anchor hangs from, in the display's pixels; nothing where it hangs from none.
std::optional<QRect> panelOf(const Placement::Anchor& anchor);

} // namespace quorvello::ClickedPanel
