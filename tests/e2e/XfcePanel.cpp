#include "XfcePanel.h"

#include "TrayHost.h"

#include "support/BusCall.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace quorvello::testing {

namespace {

using namespace std::chrono_literals;

constexpr int panelHeight = 26;

// The panel's configuration as xfconfd keeps it: panel-1 at the edge, across the whole width, of a solid colour,
// holding plugin 1, the notification area.
std::string configuration(const QColor& colour, XfcePanel::Edge edge)
{
    std::string rgba;
    for (const float channel : {colour.redF(), colour.greenF(), colour.blueF(), 1.0F})
        rgba += "        <value type=\"double\" value=\"" + std::to_string(channel) + "\"/>\n";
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
           "      <property name=\"size\" type=\"uint\" value=\"26\"/>\n"
           "      <property name=\"background-style\" type=\"uint\" value=\"1\"/>\n"
           "      <property name=\"background-rgba\" type=\"array\">\n"
        + rgba
        + "      </property>\n"
          "      <property name=\"plugin-ids\" type=\"array\">\n"
          "        <value type=\"int\" value=\"1\"/>\n"
          "      </property>\n"
          "    </property>\n"
          "  </property>\n"
          "  <property name=\"plugins\" type=\"empty\">\n"
          "    <property name=\"plugin-1\" type=\"string\" value=\"systray\"/>\n"
          "  </property>\n"
          "</channel>\n";
}

bool watcherRuns()
{
    const auto owned = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", {"s", "org.kde.StatusNotifierWatcher"});
    return owned && owned->at(0) == true;
}

// Ends the xfconfd of the test's bus, if one runs, so that the next panel's has it read the configuration again.
void endSettingsDaemon()
{
    const auto pid = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", {"s", "org.xfce.Xfconf"});
    if (!pid)
        return;
    const std::string daemon = std::to_string(pid->at(0).get<int>());
    runProgram({"/bin/kill", daemon});
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + daemon); }, 10s));
}

} // namespace

XfcePanel::XfcePanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour, int scale,
                     Edge edge, Watcher watcher)
    : display_(screen.display()), watcher_(watcher), colour_(colour), scale_(scale), edge_(edge),
      screenSize_(screen.screenshot().size())
{
    EXPECT_TRUE(eventually([&] { return !runs(); }, 10s)) << "the panel before is gone";
    endSettingsDaemon();
    const auto channels = home / ".config/xfce4/xfconf/xfce-perchannel-xml";
    std::filesystem::create_directories(channels);
    writeText(channels / "xfce4-panel.xml", configuration(colour, edge));
    // Where xfconfd, started by the bus, looks for it.
    EXPECT_EQ(runProgram({"/usr/bin/dbus-update-activation-environment",
                          "XDG_CONFIG_HOME=" + (home / ".config").string()})
                  .status,
              0);
    const ScopedEnv configured("XDG_CONFIG_HOME", (home / ".config").string());
    const ScopedEnv scaled("GDK_SCALE", std::to_string(scale));
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/xfce4-panel", "--disable-wm-check"});
    EXPECT_TRUE(eventually(
        [&] {
            return watcherRuns() && TrayHost::runs(display_)
                && screen.screenshot().pixelColor(area().center()) == colour_;
        },
        30s))
        << "the panel runs";
}

XfcePanel::~XfcePanel()
{
    process_.reset();
    EXPECT_TRUE(eventually([&] { return !runs(); }, 10s)) << "the panel is gone";
}

QRect XfcePanel::area() const
{
    const int height = panelHeight * scale_;
    return QRect(0, edge_ == Edge::top ? 0 : screenSize_.height() - height, screenSize_.width(), height);
}

bool XfcePanel::runs() const
{
    return (watcher_ == Watcher::own && watcherRuns()) || TrayHost::runs(display_);
}

std::vector<QRect> panelIcons(const QImage& picture, const QRect& area, const QColor& colour)
{
    std::vector<QRect> found;
    if (Contrast::dominant(picture, area) != colour)
        return found;
    for (int x = area.left(); x <= area.right(); ++x) {
        QRect column;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (picture.pixelColor(x, y) != colour)
                column |= QRect(x, y, 1, 1);
        if (!column.isValid())
            continue;
        if (!found.empty() && found.back().right() >= x - 2)
            found.back() |= column;
        else
            found.push_back(column);
    }
    return found;
}

} // namespace quorvello::testing
