#include "LxqtPanel.h"

#include "support/TempDir.h"

namespace quorvello::testing {

namespace {

// panel.conf: one panel at the edge, across the whole width, of a solid colour, holding the Status Notifier plugin
// at its right end.
std::string panels(const QColor& colour, LxqtPanel::Edge edge, int height)
{
    return "[General]\npanels=panel1\n\n[panel1]\nplugins=statusnotifier\nposition="
        + std::string(edge == LxqtPanel::Edge::top ? "Top" : "Bottom") + "\npanelSize=" + std::to_string(height)
        + "\nwidth=100\nwidth-percent=true\nbackground-color=" + colour.name().toStdString()
        + "\n\n[statusnotifier]\ntype=statusnotifier\nalignment=Right\n";
}

} // namespace

LxqtPanel::LxqtPanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale,
                     Edge edge, int height)
    : DesktopPanel(screen, home, colour, scale, edge, height)
{
    writeText(configuration() / "lxqt/panel.conf", panels(colour, edge, height));
    // The theme that styles the panel's background alone: the one the desktop sets (Clearlooks) paints the plugins'
    // buttons light, behind the icons of a dark panel too.
    writeText(configuration() / "lxqt/lxqt.conf", "[General]\ntheme=system\n");
    start({"/usr/bin/lxqt-panel"}, "QT_SCALE_FACTOR", false);
}

} // namespace quorvello::testing
