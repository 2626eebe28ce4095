#pragma once

#include "DesktopPanel.h"

namespace quorvello::testing {

// Debian's mate-panel as a MATE desktop runs it (its scale through GDK_SCALE), holding only the notification area
// applet, a program of its own that the session bus starts for the panel and that ends with it: it shows the icons
// programs offer over the bus, runs the watcher of them itself, and takes X11 tray icons (XEmbed) too. The panel reads
// its layout from dconf under /org/mate/panel/, which the test's bus starts on demand (dconf-service) and which the
// layout is loaded into, in the test's `home`, before the panel starts. Running once made: the watcher has its name,
// the X11 tray its selection, and the panel shows.
class MatePanel : public DesktopPanel {
public:
    MatePanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale = 1,
              Edge edge = Edge::top, int height = 26);
};

} // namespace quorvello::testing
