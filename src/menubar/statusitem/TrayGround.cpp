#include "menubar/statusitem/TrayGround.h"

#include <QApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <chrono>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// The first reading after an event, once the tray has painted what the event brought; the readings after it, until
// two agree; and how many at most: within two seconds of the event.
constexpr auto firstReading = 100ms;
constexpr auto nextReading = 300ms;
constexpr int mostReadings = 6;

// The top-level widget Qt shows the icon in on an XEmbed tray.
QWidget* iconWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            return widget;
    return nullptr;
}

} // namespace

TrayGround::TrayGround(std::function<void()> changed) : changed_(std::move(changed)), icon_(iconWindow())
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    connection_ = x11 ? x11->connection() : nullptr;
    if (!connection_)
        return;
    told_.emplace(connection_);
    reading_.setSingleShot(true);
    QObject::connect(&reading_, &QTimer::timeout, [this] { read(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
    judgeAgain();
}

TrayGround::~TrayGround()
{
    if (connection_)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<QColor> TrayGround::told() const
{
    return told_ ? told_->normal() : std::nullopt;
}

void TrayGround::judgeAgain()
{
    if (!connection_ || !icon_)
        return;
    readings_ = 0;
    latest_.reset();
    reading_.start(firstReading);
}

bool TrayGround::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    if (told_->take(event))
        changed_();
    const int type = event.response_type & 0x7F;
    if (type != XCB_EXPOSE && type != XCB_REPARENT_NOTIFY)
        return false;
    // Qt makes the icon's window anew for a tray that comes after one that went.
    if (!icon_)
        icon_ = iconWindow();
    const xcb_window_t icon = icon_ ? static_cast<xcb_window_t>(icon_->internalWinId()) : XCB_NONE;
    if (icon == XCB_NONE)
        return false;
    switch (type) {
    case XCB_EXPOSE: {
        const auto& exposed = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (exposed.window == icon && exposed.count == 0)
            judgeAgain();
        break;
    }
    case XCB_REPARENT_NOTIFY:
        // Into a tray, a new one or the same again, or out of one that went: what showed behind it counts no more.
        if (reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window == icon) {
            const auto before = told_->normal();
            told_->findManager();
            if (told_->normal() != before)
                changed_();
            show(std::nullopt);
            judgeAgain();
        }
        break;
    default:
        break;
    }
    return false;
}

void TrayGround::read()
{
    if (!icon_)
        return;
    const auto reading = TrayReading::around(connection_, static_cast<xcb_window_t>(icon_->internalWinId()));
    // Covered, or not shown: what the display shows there is not the tray's. The window is exposed when it shows
    // again, which starts the readings over.
    if (!reading)
        return;
    if (latest_ == reading) {
        show(reading->colour);
        return;
    }
    latest_ = reading;
    if (++readings_ < mostReadings)
        reading_.start(nextReading);
    else
        show(std::nullopt);
}

void TrayGround::show(const std::optional<QColor>& colour)
{
    if (colour == shown_)
        return;
    shown_ = colour;
    changed_();
}

} // namespace quorvello
