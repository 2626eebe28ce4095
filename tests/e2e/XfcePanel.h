#pragma once

#include "support/ChildProcess.h"
#include "support/VirtualScreen.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvello::testing {

// The icons a panel of the colour shows in its area of the picture, left to right: runs of columns of the area that
// show something other than the panel's colour; none where the panel does not show there (most of the area is of
// another colour).
std::vector<QRect> panelIcons(const QImage& picture, const QRect& area, const QColor& colour);

// Debian's xfce4-panel on the virtual screen as an Xfce desktop runs it: one panel across the top of the screen (or its
// bottom), 26 lines high at once the scale (its own scale, GDK_SCALE, given), in the colour given, holding only its notification
// area (the systray plugin), which shows the icons programs offer over the session bus and takes X11 tray icons
// (XEmbed) too. It reads its panels from xfconfd, which the test's session bus starts on demand, from the
// configuration written in the test's `home`. Running once made: the watcher of the icons over the bus has its name,
// the X11 tray its selection, and the panel shows. Ended when it goes, once neither runs. Beside a watcher that runs
// apart from it (`Watcher::apart`, which the test started before), the panel shows that watcher's items and leaves it
// running as it ends.
class XfcePanel {
public:
    enum class Edge { top, bottom };
    enum class Watcher { own, apart };

    XfcePanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale = 1,
              Edge edge = Edge::top, Watcher watcher = Watcher::own);
    ~XfcePanel();
    XfcePanel(const XfcePanel&) = delete;
    XfcePanel& operator=(const XfcePanel&) = delete;

    // The lines the panel covers.
    QRect area() const;
    // The icons it shows in the picture (panelIcons).
    std::vector<QRect> icons(const QImage& picture) const { return panelIcons(picture, area(), colour_); }

private:
    // Whether its X11 tray runs, or the watcher of its own.
    bool runs() const;

    std::string display_;
    Watcher watcher_;
    QColor colour_;
    int scale_;
    Edge edge_;
    QSize screenSize_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace quorvello::testing
