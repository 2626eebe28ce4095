#include "menubar/statusitem/SystemTray.h"

#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quorvello {

namespace {

// The screen that DISPLAY names, whose tray the icon goes to.
int displayScreen()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) != 0)
        std::free(host);
    return screen;
}

// The window that manages the tray, as Qt's X11 platform finds it now: the one it hands the tray icon's window to
// (TrayIconWindow), which it looks for only when asked.
xcb_window_t qtsTrayWindow()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!primary || !native)
        return XCB_NONE;
    return static_cast<xcb_window_t>(
        reinterpret_cast<quintptr>(native->nativeResourceForScreen(QByteArrayLiteral("traywindow"), primary)));
}

} // namespace

SystemTray::SystemTray(std::function<void()> changed) : changed_(std::move(changed))
{
    connection_ = X11Display::connection();
    if (!connection_)
        return;
    // Made whether or not another client has used them yet: a tray may begin to tell its colours later.
    const auto atoms = X11Display::atoms(
        connection_, {"_NET_SYSTEM_TRAY_S" + std::to_string(displayScreen()), "_NET_SYSTEM_TRAY_COLORS", "MANAGER"});
    selection_ = atoms[0];
    colours_ = atoms[1];
    announcement_ = atoms[2];
    settle_.setSingleShot(true);
    QObject::connect(&settle_, &QTimer::timeout, [this] {
        findManager();
        changed_();
    });
    QGuiApplication::instance()->installNativeEventFilter(this);
    findManager();
}

SystemTray::~SystemTray()
{
    if (connection_)
        QGuiApplication::instance()->removeNativeEventFilter(this);
}

void SystemTray::findManager()
{
    // Qt first: as it finds a tray's window it sets what it follows of it, in place of what this client followed.
    manager_ = qtsTrayWindow();
    if (manager_ != XCB_NONE) {
        // Its changes of colour and its end, besides whatever this client follows of it already (Qt its end).
        const auto attributes =
            xcbAnswer(xcb_get_window_attributes_reply, connection_, xcb_get_window_attributes(connection_, manager_));
        if (attributes)
            X11Display::followAlso(connection_, manager_, *attributes,
                                   XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    normal_ = readColour();
}

bool SystemTray::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    switch (event.response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        // A tray that starts tells the root window which selection it took.
        const auto& told = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (told.type == announcement_ && told.format == 32 && told.data.data32[1] == selection_)
            settle_.start(0);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (manager_ != XCB_NONE && reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == manager_) {
            manager_ = XCB_NONE;
            normal_.reset();
            settle_.start(0);
        }
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (manager_ != XCB_NONE && notice.window == manager_ && notice.atom == colours_) {
            const auto before = normal_;
            normal_ = readColour();
            if (normal_ != before)
                changed_();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

std::optional<QColor> SystemTray::readColour() const
{
    if (manager_ == XCB_NONE || colours_ == XCB_ATOM_NONE)
        return std::nullopt;
    // Four colours, each red, green and blue from 0 to 65535: the ordinary, the error, the warning and the success
    // colour.
    const auto property = xcbAnswer(xcb_get_property_reply, connection_,
                                    xcb_get_property(connection_, 0, manager_, colours_, XCB_ATOM_CARDINAL, 0, 12));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    const auto* channels = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const auto channel = [](std::uint32_t value) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 65535));
    };
    return QColor::fromRgba64(channel(channels[0]), channel(channels[1]), channel(channels[2]));
}

} // namespace quorvello
