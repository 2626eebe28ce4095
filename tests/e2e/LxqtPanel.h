#pragma once

#include "DesktopPanel.h"

namespace quorvello::testing {

// Debian's lxqt-panel as an LXQt desktop runs it (its scale through QT_SCALE_FACTOR), holding only its Status
// Notifier plugin, which shows the icons programs offer over the session bus and runs the watcher of them itself; it
// takes no X11 tray icons. It reads its panels from the configuration written in the test's `home`, and draws them in
// the plain theme, which paints nothing over the panel's colour. Running once made: the watcher has its name and the
// panel shows.
class LxqtPanel : public DesktopPanel {
public:
    LxqtPanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale = 1,
              Edge edge = Edge::top, int height = 26);
};

} // namespace quorvello::testing
