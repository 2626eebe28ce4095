#include "menubar/statusitem/TrayOrStrip.h"

namespace quorvello {

std::unique_ptr<StatusItem> StatusItem::create(Loop& loop, Click onClick)
{
    return std::make_unique<TrayOrStrip>(loop, std::move(onClick));
}

TrayOrStrip::TrayOrStrip(Loop& loop, Click onClick)
    : onClick_(onClick), bus_(loop, onClick, [this] { follow(); }), systemTray_([this] { follow(); }),
      tray_(onClick, systemTray_, [this] { follow(); })
{
    follow();
}

void TrayOrStrip::follow()
{
    const auto panel = bus_.panel();
    tray_.follow(panel == StatusNotifier::Panel::none);
    tray_.reink();
    if (panel == StatusNotifier::Panel::shows || tray_.inTray()) {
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
}

void TrayOrStrip::setLook(const StatusLook& look)
{
    look_ = look;
    bus_.setLook(look);
    tray_.setLook(look);
    if (strip_)
        strip_->setLook(look);
}

void TrayOrStrip::setDesktopScheme(ColourScheme scheme)
{
    bus_.setDesktopScheme(scheme);
    tray_.setDesktopScheme(scheme);
}

const StatusItem& TrayOrStrip::shown() const
{
    if (bus_.panel() == StatusNotifier::Panel::shows)
        return bus_;
    if (tray_.inTray() || !strip_)
        return tray_;
    return *strip_;
}

Placement::Anchor TrayOrStrip::anchor() const
{
    return shown().anchor();
}

} // namespace quorvello
