#include "MatePanel.h"

#include "support/RunProgram.h"

#include <gtest/gtest.h>

namespace quorvello::testing {

namespace {

// The layout under /org/mate/panel/, as `dconf load` reads it: one panel at the edge, across the whole width, of a
// solid colour, holding the notification area.
std::string layout(const QColor& colour, MatePanel::Edge edge, int height)
{
    return "[general]\ntoplevel-id-list=['panel']\nobject-id-list=['tray']\n\n[toplevels/panel]\norientation='"
        + std::string(edge == MatePanel::Edge::top ? "top" : "bottom") + "'\nexpand=true\nsize="
        + std::to_string(height) + "\nscreen=0\nmonitor=0\n\n[toplevels/panel/background]\ntype='color'\ncolor='"
        + colour.name().toStdString()
        + "'\n\n[objects/tray]\nobject-type='applet'\n"
          "applet-iid='NotificationAreaAppletFactory::NotificationArea'\ntoplevel-id='panel'\nposition=0\npanel-right-stick=true\n";
}

} // namespace

MatePanel::MatePanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale,
                     Edge edge, int height)
    : DesktopPanel(screen, home, colour, scale, edge, height)
{
    EXPECT_EQ(runProgram({"/usr/bin/dconf", "load", "/org/mate/panel/"}, layout(colour, edge, height)).status, 0);
    start({"/usr/bin/mate-panel"}, "GDK_SCALE", true);
}

} // namespace quorvello::testing
