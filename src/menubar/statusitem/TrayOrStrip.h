#pragma once

#include "core/Loop.h"
#include "menubar/statusitem/BusStatusItem.h"
#include "menubar/statusitem/StatusItem.h"
#include "menubar/statusitem/StatusStrip.h"
#include "menubar/statusitem/SystemTray.h"
#include "menubar/statusitem/TrayStatusItem.h"

#include <memory>

namespace quorvello {

// The status item as the icon in a tray while one shows it, else the strip, followed for the whole run: an app started
// before its tray goes into it once it starts, and one whose tray ends shows the strip until another shows the icon.
// A tray over the session bus (BusStatusItem) comes first: while one shows the icon, or may show it any moment (the
// item asks a watcher that came whether it has a panel before it registers), no X11 tray is given one, so a panel that
// runs both kinds shows it once, never twice while it takes it over the bus. Else the icon goes into an X11 tray that runs (TrayStatusItem). The strip
// hides only once the icon shows in a tray, and shows again as soon as it does not: a tray that took the X11 tray's
// selection and never takes the icon in leaves the strip on the screen. Each is made when first needed and then kept,
// hidden while another shows, so nothing goes while a click on it may still be on the stack.
class TrayOrStrip final : public StatusItem {
public:
    TrayOrStrip(Loop& loop, Click onClick);

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    void setDesktopScheme(ColourScheme scheme) override;
    Placement::Anchor anchor() const override;

private:
    // Shows the item where it belongs now.
    void follow();
    const StatusItem& shown() const;

    Click onClick_;
    StatusLook look_;
    BusStatusItem bus_;
    SystemTray systemTray_;
    TrayStatusItem tray_;
    std::unique_ptr<StatusStrip> strip_;
};

} // namespace quorvello
