/*
 * Reads the screens and the desktop's panels afresh on each call and hands them to Placement,
 * which picks the anchor, so nothing is kept here between calls.
 */
#include "menubar/statusitem/ClickedPanel.h"

#include "menubar/QtScreens.h"
#include "menubar/statusitem/DesktopPanels.h"

#include <QCursor>

namespace quorvello::ClickedPanel {

Placement::Anchor after(std::optional<QPoint> told)
{
    const Placement::Screens screens = QtScreens::read();
    // A told point is converted from pixels first; the pointer's position goes along either way.
    const auto at = told ? std::optional(Placement::fromPixels(screens, *told)) : std::nullopt;
    return Placement::clicked(screens, DesktopPanels::read(screens), at, QCursor::pos());
}

Placement::Anchor beforeClick()
{
    const Placement::Screens screens = QtScreens::read();
    return Placement::beforeClick(screens, DesktopPanels::read(screens));
}

Placement::Anchor around(const QRect& item)
{
    const Placement::Screens screens = QtScreens::read();
    return Placement::around(screens, DesktopPanels::read(screens), item);
}

std::optional<QRect> panelOf(const Placement::Anchor& anchor)
{
    const Placement::Panels panels = DesktopPanels::read(QtScreens::read());
    // Searched by the anchor's centre among the panels as they are now, not as they were when it
    // was made.
    const Placement::Panel* panel = Placement::panelAt(panels, anchor.rect.center());
    return panel ? std::optional(panel->pixels) : std::nullopt;
}

} // namespace quorvello::ClickedPanel
