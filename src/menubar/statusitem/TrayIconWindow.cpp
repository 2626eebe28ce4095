#include "menubar/statusitem/TrayIconWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace quorvello {

namespace {

// The size a tray gives its icons unless it gives another.
constexpr int iconSize = 22;

} // namespace

TrayIconWindow::TrayIconWindow(std::function<void(bool menu)> onClick, std::function<void()> shownChanged)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      onClick_(std::move(onClick)), shownChanged_(std::move(shownChanged))
{
    // The name Qt's X11 platform knows a tray icon's window by.
    setObjectName("QSystemTrayIconSys");
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Drawn on nothing: on a tray that offers a visual with alpha the icon's clear pixels let the tray show through,
    // and on one that does not the window takes the tray's background.
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, iconSize, iconSize);
    setMinimumSize(iconSize, iconSize);
    winId();
    windowHandle()->installEventFilter(this);
    // Shown to Qt; the display shows it once the tray took it in.
    show();
}

void TrayIconWindow::setIcon(const QIcon& icon)
{
    icon_ = icon;
    update();
}

bool TrayIconWindow::inTray() const
{
    return inTray_;
}

bool TrayIconWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        const bool exposed = windowHandle()->isExposed();
        if (exposed != inTray_) {
            inTray_ = exposed;
            shownChanged_();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrayIconWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    icon_.paint(&painter, rect());
}

void TrayIconWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        onClick_(true);
    else if (event->button() == Qt::LeftButton)
        onClick_(event->modifiers().testFlag(Qt::ControlModifier));
}

void TrayIconWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A click soon after the one before is a double click to Qt: it toggles all the same.
    mousePressEvent(event);
}

} // namespace quorvello
