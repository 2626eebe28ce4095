#pragma once

#include "menubar/statusitem/StatusItem.h"
#include "menubar/statusitem/StatusStrip.h"
#include "menubar/statusitem/SystemTray.h"
#include "menubar/statusitem/TrayStatusItem.h"

#include <memory>

namespace quorvello {

// The status item in the desktop's system tray while one runs, and as the strip while none does. It follows the tray
// for the whole run (SystemTray): an app started before its tray goes into it once it starts, and one whose tray ends
// shows the strip until another starts. Each is made when first needed and then kept, hidden while the other shows:
// Qt puts the tray icon into every tray that starts, and nothing goes while a click on it may still be on the stack.
class TrayOrStrip final : public StatusItem {
public:
    explicit TrayOrStrip(Click onClick);

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    void setDesktopScheme(ColourScheme scheme) override;
    QRect geometry() const override;
    QScreen* screen() const override;

private:
    // Shows the item where it belongs now.
    void follow();
    const StatusItem& shown() const;

    Click onClick_;
    StatusLook look_;
    ColourScheme desktop_ = ColourScheme::unstated;
    SystemTray systemTray_;
    std::unique_ptr<TrayStatusItem> tray_;
    std::unique_ptr<StatusStrip> strip_;
};

} // namespace quorvello
