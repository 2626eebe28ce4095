#pragma once

#include "DesktopPanel.h"

namespace quorvello::testing {

// Debian's xfce4-panel as an Xfce desktop runs it (its scale through GDK_SCALE), holding only its notification area
// (the systray plugin) at its right end, which shows the icons programs offer over the session bus and takes X11 tray icons (XEmbed)
// too. It reads its panels from xfconfd, which the test's session bus starts on demand, from the configuration
// written in the test's `home`. Running once made: the watcher of the icons over the bus has its name, the X11 tray
// its selection, and the panel shows.
class XfcePanel : public DesktopPanel {
public:
    XfcePanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale = 1,
              Edge edge = Edge::top, int height = 26, Watcher watcher = Watcher::own);
};

} // namespace quorvello::testing
