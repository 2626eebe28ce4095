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

// A desktop's own panel on the virtual screen, as the desktop runs it: one panel across the top of the screen (or its
// bottom), `height` lines high at once the scale, in one colour, holding only what shows the icons programs offer
// over the session bus (a watcher of them runs with it), and on some desktops X11 tray icons (XEmbed) too. Each
// desktop's panel writes its configuration in the configuration folder of the test's home (XDG_CONFIG_HOME), which
// it reads, and so do the programs the test's session bus starts for it. Ended when it goes, once neither its watcher
// nor an X11 tray runs. Beside a watcher that runs apart from it (`Watcher::apart`, started by the test before it, as a
// desktop's background service runs one), the panel shows that watcher's items and leaves it running as it ends.
class DesktopPanel {
public:
    enum class Edge { top, bottom };
    enum class Watcher { own, apart };

    ~DesktopPanel();
    DesktopPanel(const DesktopPanel&) = delete;
    DesktopPanel& operator=(const DesktopPanel&) = delete;

    // The lines the panel covers.
    QRect area() const;
    // The icons it shows in the picture (panelIcons).
    std::vector<QRect> icons(const QImage& picture) const { return panelIcons(picture, area(), colour_); }

protected:
    // Once the panel before is gone; the bus's activation environment is told the screen and the configuration folder.
    DesktopPanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale,
                 Edge edge, int height, Watcher watcher = Watcher::own);

    // Starts the panel's program at its scale, given by the environment variable named, which the programs the bus
    // starts for it are told too, with the pointer off the panel, and waits for it to run: the watcher has its name,
    // the X11 tray its selection where it `takesX11Icons`, and its area shows its colour.
    void start(const std::vector<std::string>& command, const std::string& scaleVariable, bool takesX11Icons);

    const std::filesystem::path& configuration() const { return configuration_; }
    const QColor& colour() const { return colour_; }
    int scale() const { return scale_; }
    Edge edge() const { return edge_; }
    // At once the scale.
    int height() const { return height_; }

private:
    // Whether an X11 tray runs, or a watcher of the icons over the bus other than one that runs apart from the panel.
    bool runs() const;

    const VirtualScreen& screen_;
    Watcher watcher_;
    std::filesystem::path configuration_;
    QColor colour_;
    int scale_;
    Edge edge_;
    int height_;
    QSize screenSize_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace quorvello::testing
