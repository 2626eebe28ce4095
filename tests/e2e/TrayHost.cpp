#include "TrayHost.h"

#include "support/Contrast.h"
#include "support/Eventually.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace quorvello::testing {

namespace {

using namespace std::chrono_literals;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name)
{
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window that manages the system tray: the owner of the selection that tray icons look for; none while no tray
// runs.
xcb_window_t trayManager(xcb_connection_t* connection)
{
    const Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection,
                                      xcb_get_selection_owner(connection, atom(connection, "_NET_SYSTEM_TRAY_S0")),
                                      nullptr),
        &std::free);
    return owner ? owner->owner : xcb_window_t{XCB_NONE};
}

// The colour most of the pixels in the box have, of those not of the tray's colour.
QColor mostBesides(const QImage& picture, const QRect& box, const QColor& tray)
{
    std::map<QRgb, int> seen;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (picture.pixelColor(x, y) != tray)
                ++seen[picture.pixel(x, y)];
    if (seen.empty())
        return {};
    return QColor::fromRgb(std::ranges::max_element(seen, {}, &std::pair<const QRgb, int>::second)->first);
}

} // namespace

TrayHost::TrayHost(const VirtualScreen& screen, const std::string& tint, int height)
    : display_(screen.display()), height_(height)
{
    EXPECT_TRUE(eventually([&] { return !runs(display_); }, 10s)) << "the tray host before is gone";
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
        std::to_string(height), "--transparent", "true", "--alpha", "0", "--tint", tint});
    EXPECT_TRUE(eventually([&] { return runs(display_); }, 10s)) << "the tray host runs";
}

TrayHost::~TrayHost()
{
    process_.reset();
    EXPECT_TRUE(eventually([&] { return !runs(display_); }, 10s)) << "the tray host is gone";
}

void TrayHost::tellColours(const QColor& normal) const
{
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    const xcb_window_t manager = trayManager(connection);
    EXPECT_NE(manager, XCB_NONE);
    // The ordinary, the error, the warning and the success colour, each red, green and blue from 0 to 65535.
    std::vector<std::uint32_t> colours;
    for (const QColor& colour : {normal, QColor(Qt::red), QColor(0xFF, 0x80, 0x00), QColor(Qt::darkGreen)})
        for (const int channel : {colour.red(), colour.green(), colour.blue()})
            colours.push_back(static_cast<std::uint32_t>(channel) * 257);
    // Checked, so that the display has taken it in before the connection closes: a display that sees a connection
    // gone may drop what it has not read of it yet.
    const Owned<xcb_generic_error_t> refused(
        xcb_request_check(connection,
                          xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, manager,
                                                      atom(connection, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL,
                                                      32, static_cast<std::uint32_t>(colours.size()), colours.data())),
        &std::free);
    EXPECT_FALSE(refused) << "the tray's colours were not set";
    xcb_disconnect(connection);
}

QRect TrayHost::area(const QImage& picture, const QColor& background) const
{
    int left = picture.width();
    while (left > 0 && picture.pixelColor(left - 1, 0) != background)
        --left;
    return QRect(left, 0, picture.width() - left, height_);
}

bool TrayHost::runs(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool owned = trayManager(connection) != XCB_NONE;
    xcb_disconnect(connection);
    return owned;
}

InTray startInTray(const VirtualScreen& screen, const InstalledApp& installed, int trayHeight)
{
    const QImage empty = screen.still();
    InTray started{installed.startActive(), {}};
    if (!eventually([&] {
            started.icon = changed(empty, screen.screenshot());
            return started.icon.isValid() && started.icon.bottom() < trayHeight;
        }, 10s))
        started.icon = QRect();
    return started;
}

QRect changed(const QImage& before, const QImage& after)
{
    QRect found;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return found;
}

ShownIcon shownIcon(const QImage& picture, const QRect& box)
{
    const QColor tray = Contrast::dominant(picture, box);
    int bottom = box.bottom();
    while (bottom > box.top() && !mostBesides(picture, QRect(box.left(), bottom, box.width(), 1), tray).isValid())
        --bottom;
    const int baseTop = bottom - 1;
    return {tray, mostBesides(picture, QRect(box.left(), box.top(), box.width(), baseTop - box.top()), tray),
            mostBesides(picture, QRect(box.left(), baseTop, box.width(), 2), tray)};
}

::testing::AssertionResult inOneInk(const QImage& picture, const QRect& box, std::optional<QColor> ink)
{
    const ShownIcon icon = shownIcon(picture, box);
    const QColor drawn = ink.value_or(icon.base);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!Contrast::mixOf(picture.pixelColor(x, y), drawn, icon.tray))
                return ::testing::AssertionFailure()
                    << x << "," << y << ": " << picture.pixelColor(x, y).name().toStdString() << " of "
                    << drawn.name().toStdString() << " on " << icon.tray.name().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace quorvello::testing
