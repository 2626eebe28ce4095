#pragma once

#include "core/Clock.h"
#include "core/Loop.h"
#include "menubar/statusitem/BusStatusItem.h"
#include "menubar/statusitem/StatusItem.h"
#include "menubar/statusitem/StatusStrip.h"
#include "menubar/statusitem/SystemTray.h"
#include "menubar/statusitem/TrayChoice.h"
#include "menubar/statusitem/TrayStatusItem.h"

#include <memory>
#include <optional>

namespace quorvello {

// The status item as the icon in a tray while one shows it, else the strip, followed for the whole run: an app started
// before its tray goes into it once it starts, and one whose tray ends shows the strip until another shows the icon.
// What each kind of tray knows (the bus item's panel, the X11 tray's manager, the icon window's docking) only tells
// that something changed; the choice (TrayChoice) is made at the loop's next turn, from all of it at once, and carried
// out then, so no holder is called back while it is still changing. Each shower is made when first needed and then
// kept, hidden while another shows, so nothing goes while a click on it may still be on the stack.
class TrayOrStrip final : public StatusItem {
public:
    TrayOrStrip(Loop& loop, Click onClick, Menu menu);
    ~TrayOrStrip() override;
    TrayOrStrip(const TrayOrStrip&) = delete;
    TrayOrStrip& operator=(const TrayOrStrip&) = delete;

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    void setDesktopScheme(ColourScheme scheme) override;
    Placement::Anchor anchor() const override;

private:
    // Asks for a choice at the loop's next turn, once however often it is asked meanwhile.
    void changed();
    // Chooses where the item shows from what is known now, and shows it there.
    void choose();
    TrayChoice::State known();
    const StatusItem& shown() const;

    Loop& loop_;
    SystemSteadyClock clock_;
    // The choice asked for, and the one planned for when the asking runs out.
    std::optional<TaskHandle> due_;
    std::optional<TaskHandle> again_;
    // Since when the bus item asks, while it does.
    std::optional<Instant> askingSince_;
    TrayChoice::Shown shown_ = TrayChoice::Shown::strip;
    Click onClick_;
    StatusLook look_;
    BusStatusItem bus_;
    SystemTray systemTray_;
    TrayStatusItem tray_;
    std::unique_ptr<StatusStrip> strip_;
};

} // namespace quorvello
