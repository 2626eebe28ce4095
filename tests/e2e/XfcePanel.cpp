/*
 * Starts a real Xfce panel with a look and place that the test chooses. The panel takes its
 * settings from xfconfd, which keeps them in memory, so a file written under a running daemon
 * would go unnoticed. The constructor therefore ends the old daemon, writes the channel file and
 * only then starts the panel, whose first request brings up a daemon that reads the new file.
 */
#include "XfcePanel.h"

#include "support/BusCall.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvello::testing {

namespace {

using namespace std::chrono_literals;

// The panel's channel as xfconfd keeps it: panel-1 at the edge, across the whole width, of a solid colour, holding
// plugin 2, a transparent separator that takes the room left, and plugin 1, the notification area, at the right end.
std::string channel(const QColor& colour, XfcePanel::Edge edge, int height)
{
    // Each part becomes a decimal between 0 and 1: a red of 51 of 255 gives 0.200000. The fourth
    // is fixed at 1, so the panel is opaque whatever alpha the colour has.
    std::string rgba;
    for (const float part : {colour.redF(), colour.greenF(), colour.blueF(), 1.0F})
        rgba += "        <value type=\"double\" value=\"" + std::to_string(part) + "\"/>\n";
    // Any edge but top gets position 8. The order in plugin-ids, not the ids themselves, places
    // the plugins: 2 comes first, and its expand pushes 1 to the end.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<channel name=\"xfce4-panel\" version=\"1.0\">\n"
           "  <property name=\"configver\" type=\"int\" value=\"2\"/>\n"
           "  <property name=\"panels\" type=\"array\">\n"
           "    <value type=\"int\" value=\"1\"/>\n"
           "    <property name=\"panel-1\" type=\"empty\">\n"
           "      <property name=\"position\" type=\"string\" value=\"p="
        + std::string(edge == XfcePanel::Edge::top ? "6" : "8")
        + ";x=0;y=0\"/>\n"
           "      <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
           "      <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
           "      <property name=\"size\" type=\"uint\" value=\""
        + std::to_string(height)
        + "\"/>\n"
          "      <property name=\"background-style\" type=\"uint\" value=\"1\"/>\n"
          "      <property name=\"background-rgba\" type=\"array\">\n"
        + rgba
        + "      </property>\n"
          "      <property name=\"plugin-ids\" type=\"array\">\n"
          "        <value type=\"int\" value=\"2\"/>\n"
          "        <value type=\"int\" value=\"1\"/>\n"
          "      </property>\n"
          "    </property>\n"
          "  </property>\n"
          "  <property name=\"plugins\" type=\"empty\">\n"
          "    <property name=\"plugin-1\" type=\"string\" value=\"systray\"/>\n"
          "    <property name=\"plugin-2\" type=\"string\" value=\"separator\">\n"
          "      <property name=\"expand\" type=\"bool\" value=\"true\"/>\n"
          "      <property name=\"style\" type=\"uint\" value=\"0\"/>\n"
          "    </property>\n"
          "  </property>\n"
          "</channel>\n";
}

// Ends the xfconfd of the test's bus, if one runs, so that the next panel's has it read the configuration again.
void endSettingsDaemon()
{
    // The bus itself knows which process owns the name; when none does the call gives no pid, and
    // there is nothing to end.
    const auto pid = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", {"s", "org.xfce.Xfconf"});
    if (!pid)
        return;
    const std::string daemon = std::to_string(pid->at(0).get<int>());
    runProgram({"/bin/kill", daemon});
    // kill only sends the signal and returns at once, so wait until the process is gone, or the
    // old daemon could still serve the next panel. A timeout fails the test but lets the
    // constructor go on.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + daemon); }));
}

} // namespace

XfcePanel::XfcePanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale,
                     Edge edge, int height, Watcher watcher)
    : DesktopPanel(screen, home, colour, scale, edge, height, watcher)
{
    endSettingsDaemon();
    writeText(configuration() / "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
              channel(colour, edge, height));
    // Without this option the panel waits at its start for a window manager.
    start({"/usr/bin/xfce4-panel", "--disable-wm-check"}, "GDK_SCALE", true);
}

} // namespace quorvello::testing
