#include "menubar/statusitem/TrayOrStrip.h"

namespace quorvello {

std::unique_ptr<StatusItem> StatusItem::create(Click onClick)
{
    return std::make_unique<TrayOrStrip>(std::move(onClick));
}

TrayOrStrip::TrayOrStrip(Click onClick) : onClick_(std::move(onClick)), systemTray_([this] { follow(); })
{
    follow();
}

void TrayOrStrip::follow()
{
    if (systemTray_.runs()) {
        if (tray_) {
            tray_->reink();
        } else {
            tray_ = std::make_unique<TrayStatusItem>(onClick_, systemTray_);
            tray_->setLook(look_);
            tray_->setDesktopScheme(desktop_);
        }
        if (strip_)
            strip_->hide();
        return;
    }
    if (strip_) {
        strip_->show();
    } else {
        strip_ = std::make_unique<StatusStrip>(onClick_);
        strip_->setLook(look_);
    }
    if (tray_)
        tray_->reink();
}

void TrayOrStrip::setLook(const StatusLook& look)
{
    look_ = look;
    if (tray_)
        tray_->setLook(look);
    if (strip_)
        strip_->setLook(look);
}

void TrayOrStrip::setDesktopScheme(ColourScheme scheme)
{
    desktop_ = scheme;
    if (tray_)
        tray_->setDesktopScheme(scheme);
}

const StatusItem& TrayOrStrip::shown() const
{
    if (systemTray_.runs() || !strip_)
        return *tray_;
    return *strip_;
}

QRect TrayOrStrip::geometry() const
{
    return shown().geometry();
}

QScreen* TrayOrStrip::screen() const
{
    return shown().screen();
}

} // namespace quorvello
