#include "menubar/statusitem/ClickedPanel.h"

#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdint>
#include <optional>

namespace quorvello::ClickedPanel {

namespace {

// The screen whose pixels hold the point: each keeps its corner where it is and scales what lies right and below.
QScreen* screenOfPixel(QPoint pixel)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        if (QRect(geometry.topLeft(), geometry.size() * screen->devicePixelRatio()).contains(pixel))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// The top-level window of another program or ours at the point of the root window, in the screen's pixels.
std::optional<QRect> windowAt(QPoint pixel)
{
    xcb_connection_t* connection = X11Display::connection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto at = xcbAnswer(xcb_translate_coordinates_reply, connection,
                              xcb_translate_coordinates(connection, root, root, static_cast<std::int16_t>(pixel.x()),
                                                        static_cast<std::int16_t>(pixel.y())));
    if (!at || at->child == XCB_NONE)
        return std::nullopt;
    const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection, xcb_get_geometry(connection, at->child));
    if (!geometry)
        return std::nullopt;
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

} // namespace

QPoint pointer()
{
    const QPoint point = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        return point;
    const QPoint corner = screen->geometry().topLeft();
    return corner + (point - corner) * screen->devicePixelRatio();
}

QPoint fromScreenPixels(QPoint pixel)
{
    const QScreen* screen = screenOfPixel(pixel);
    if (!screen)
        return pixel;
    const QPoint corner = screen->geometry().topLeft();
    const double ratio = screen->devicePixelRatio();
    return corner + QPoint(static_cast<int>((pixel.x() - corner.x()) / ratio),
                           static_cast<int>((pixel.y() - corner.y()) / ratio));
}

QRect anchor(QPoint pixel)
{
    const QPoint point = fromScreenPixels(pixel);
    const auto window = windowAt(pixel);
    if (!window)
        return QRect(point, QSize(1, 1));
    const QPoint top = fromScreenPixels(window->topLeft());
    const QPoint bottom = fromScreenPixels(window->bottomLeft() + QPoint(0, 1));
    return QRect(point.x(), top.y(), 1, bottom.y() - top.y());
}

} // namespace quorvello::ClickedPanel
