#include "menubar/statusitem/TrayStatusItem.h"

#include "menubar/PlainText.h"
#include "menubar/statusitem/TrayGlyph.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quorvello {

TrayStatusItem::TrayStatusItem(Click onClick, const SystemTray& tray)
    : systemTray_(tray), ink_(GlyphInk::forTray(std::nullopt, std::nullopt, tray.normal(), desktop_))
{
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_,
                     [this, onClick = std::move(onClick)](QSystemTrayIcon::ActivationReason reason) {
                         clickedAt_ = QCursor::pos();
                         if (reason == QSystemTrayIcon::Context)
                             onClick(true);
                         // A click soon after the one before is a double click to Qt: it toggles all the same.
                         // The keys held are those of the click, not of the moment a busy app comes to it.
                         else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                             onClick(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
                     });
    draw();
    tray_.show();
    // Once shown: Qt makes the icon's window as it shows it.
    ground_.emplace([this] { reink(); });
    reink();
}

void TrayStatusItem::setLook(const StatusLook& look)
{
    if (look == look_)
        return;
    look_ = look;
    draw();
}

void TrayStatusItem::setDesktopScheme(ColourScheme scheme)
{
    if (scheme == desktop_)
        return;
    desktop_ = scheme;
    reink();
    // A new look of the desktop may come with a tray of another colour.
    ground_->judgeAgain();
}

void TrayStatusItem::reink()
{
    // The tray's ink, not the app's look.
    const TrayReading::Reading& shown = ground_->shown();
    const GlyphInk ink = GlyphInk::forTray(shown.tray, shown.behind, systemTray_.normal(), desktop_);
    if (ink == ink_)
        return;
    ink_ = ink;
    draw();
}

void TrayStatusItem::draw()
{
    tray_.setIcon(TrayGlyph::icon(look_.state, look_.lidAngle, ink_));
    tray_.setToolTip(PlainText::toolTip(look_.toolTip));
}

QRect TrayStatusItem::geometry() const
{
    const QRect icon = tray_.geometry();
    return icon.isValid() ? icon : QRect(clickedAt_, QSize(1, 1));
}

QScreen* TrayStatusItem::screen() const
{
    if (QScreen* at = QGuiApplication::screenAt(geometry().center()))
        return at;
    return QGuiApplication::primaryScreen();
}

} // namespace quorvello
