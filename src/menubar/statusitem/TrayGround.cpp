#include "menubar/statusitem/TrayGround.h"

#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"
#include "menubar/statusitem/WindowCover.h"

#include <QCoreApplication>

namespace quorvello {

TrayGround::TrayGround(std::function<QWidget*()> window, std::function<void()> changed)
    : window_(std::move(window)), readings_([this] { return read(); }, std::move(changed))
{
    connection_ = X11Display::connection();
    if (!connection_)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    judgeAgain();
}

TrayGround::~TrayGround()
{
    if (connection_)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayGround::judgeAgain()
{
    if (connection_)
        readings_.again();
}

xcb_window_t TrayGround::iconWindow()
{
    const QWidget* icon = window_();
    const xcb_window_t window = icon ? static_cast<xcb_window_t>(icon->internalWinId()) : XCB_NONE;
    if (window == followed_ || window == XCB_NONE)
        return window;
    followed_ = window;
    visibility_.reset();
    topLevel_ = XCB_NONE;
    // Whether it is covered, told by the display from now on, besides what Qt follows of its window.
    const auto attributesCookie = xcb_get_window_attributes(connection_, window);
    const auto geometryCookie = xcb_get_geometry(connection_, window);
    const auto attributes = xcbAnswer(xcb_get_window_attributes_reply, connection_, attributesCookie);
    const auto geometry = xcbAnswer(xcb_get_geometry_reply, connection_, geometryCookie);
    if (attributes)
        X11Display::followAlso(connection_, window, *attributes, XCB_EVENT_MASK_VISIBILITY_CHANGE);
    visibilityTold_ = false;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_)); geometry && screens.rem;
         xcb_screen_next(&screens))
        visibilityTold_ = visibilityTold_
            || (screens.data->root == geometry->root && screens.data->root_depth == geometry->depth);
    return window;
}

bool TrayGround::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
        const auto& exposed = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (exposed.count == 0 && exposed.window == iconWindow())
            judgeAgain();
        break;
    }
    case XCB_VISIBILITY_NOTIFY: {
        const auto& seen = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
        if (seen.window == followed_)
            visibility_ = seen.state;
        break;
    }
    case XCB_REPARENT_NOTIFY:
        // Into a tray, a new one or the same again, or out of one that went: what showed behind it counts no more.
        if (reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window == iconWindow()) {
            topLevel_ = XCB_NONE;
            readings_.judge({});
            judgeAgain();
        }
        break;
    default:
        break;
    }
    return false;
}

bool TrayGround::uncovered()
{
    if (visibilityTold_ && visibility_)
        return *visibility_ == XCB_VISIBILITY_UNOBSCURED;
    return WindowCover::uncovered(connection_, followed_).has_value();
}

std::optional<TrayReading::Reading> TrayGround::read()
{
    // Covered, or not shown yet (a tray may show its icon a moment after it took it in): what the screen shows there
    // is not the tray's, and the next reading may find it shown.
    const xcb_window_t icon = iconWindow();
    if (icon == XCB_NONE || !uncovered())
        return std::nullopt;
    if (topLevel_ == XCB_NONE)
        topLevel_ = WindowCover::topLevelOf(connection_, icon);
    return TrayReading::around(connection_, icon, topLevel_);
}

} // namespace quorvello
