/*
 * Runs a desktop panel as a child process on a virtual screen and finds the icons it shows in
 * screenshots. The constructor waits until no earlier panel is left, start() launches the program
 * and waits until it is visible, and the destructor ends it and waits again. Those waits share
 * runs(), which asks the session bus and the X11 tray.
 */
#include "DesktopPanel.h"

#include "TrayHost.h"

#include "support/BusCall.h"
#include "support/Contrast.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvello::testing {

namespace {

using namespace std::chrono_literals;

bool watcherRuns()
{
    const auto owned = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", {"s", "org.kde.StatusNotifierWatcher"});
    // A call without a reply counts as no watcher, so pollers simply try again.
    return owned && owned->at(0) == true;
}

// Sets the variables ("NAME=value") in the session bus's activation environment: the programs it starts from then on
// get them.
void tellBus(std::vector<std::string> assignments)
{
    assignments.insert(assignments.begin(), "/usr/bin/dbus-update-activation-environment");
    EXPECT_EQ(runProgram(assignments).status, 0) << "the bus was told " << assignments.back();
}

} // namespace

DesktopPanel::DesktopPanel(const VirtualScreen& screen, const std::filesystem::path& home, const QColor& colour,
                           int scale, Edge edge, int height, Watcher watcher)
    : screen_(screen), watcher_(watcher), configuration_(home / ".config"), colour_(colour), scale_(scale), edge_(edge),
      height_(height), screenSize_(screen.screenshot().size())
{
    EXPECT_TRUE(eventually([&] { return !runs(); })) << "the panel before is gone";
    std::filesystem::create_directories(configuration_);
    tellBus({"DISPLAY=" + screen_.display(), "XDG_CONFIG_HOME=" + configuration_.string()});
}

DesktopPanel::~DesktopPanel()
{
    // Ended explicitly, because the member would otherwise outlive this body and the wait below
    // would watch a panel still running.
    process_.reset();
    EXPECT_TRUE(eventually([&] { return !runs(); })) << "the panel is gone";
}

void DesktopPanel::start(const std::vector<std::string>& command, const std::string& scaleVariable,
                         bool takesX11Icons)
{
    tellBus({scaleVariable + "=" + std::to_string(scale_)});
    // Off the panel: an icon under the pointer shows on a button of the panel's own, light on a dark panel too, and
    // the pointer stays where a click on the last panel's icon left it.
    screen_.movePointer(screenSize_.width() / 2, screenSize_.height() / 2);
    // Set before the child is created, since it inherits this process's environment; tellBus()
    // reaches only programs the bus starts.
    const ScopedEnv configured("XDG_CONFIG_HOME", configuration_.string());
    const ScopedEnv scaled(scaleVariable, std::to_string(scale_));
    process_ = std::make_unique<ChildProcess>(command);
    EXPECT_TRUE(eventually(
        [&] {
            return watcherRuns() && (!takesX11Icons || TrayHost::runs(screen_.display()))
                && screen_.screenshot().pixelColor(area().center()) == colour_;
        },
        30s))
        << "the panel runs";
}

QRect DesktopPanel::area() const
{
    const int lines = height_ * scale_;
    return QRect(0, edge_ == Edge::top ? 0 : screenSize_.height() - lines, screenSize_.width(), lines);
}

bool DesktopPanel::runs() const
{
    // A watcher that runs apart is not counted: it outlasts the panel, so waiting for it to go
    // would never succeed.
    return (watcher_ == Watcher::own && watcherRuns()) || TrayHost::runs(screen_.display());
}

std::vector<QRect> panelIcons(const QImage& picture, const QRect& area, const QColor& colour)
{
    std::vector<QRect> found;
    // An empty result can therefore mean no icons or no visible panel.
    if (Contrast::dominant(picture, area) != colour)
        return found;
    for (int x = area.left(); x <= area.right(); ++x) {
        QRect column;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (picture.pixelColor(x, y) != colour)
                column |= QRect(x, y, 1, 1);
        if (!column.isValid())
            continue;
        // One blank column inside an icon is bridged, two separate icons: after a right edge at
        // 10, column 12 still joins, while 13 starts a new one.
        if (!found.empty() && found.back().right() >= x - 2)
            found.back() |= column;
        else
            found.push_back(column);
    }
    return found;
}

} // namespace quorvello::testing
