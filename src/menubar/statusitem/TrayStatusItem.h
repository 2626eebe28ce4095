#pragma once

#include "menubar/statusitem/GlyphInk.h"
#include "menubar/statusitem/StatusItem.h"
#include "menubar/statusitem/SystemTray.h"
#include "menubar/statusitem/TrayGround.h"
#include "menubar/statusitem/TrayIconWindow.h"

#include <QPointer>

namespace quorvello {

// The status item as an icon in an X11 system tray. A tray shows icons only, so the text beside the icon is not
// shown there; the tooltip is. A right click, or a left click with the control key, asks for the menu through
// `onClick`, which shows it under the icon. The icon is drawn in the tray's ink, judged from what lies behind it
// (TrayGround) and what the tray tells (SystemTray) when those change, never as it is painted: a paint asks the
// display for nothing. Its window (TrayIconWindow) is made for each tray it goes into, and goes when asked to leave.
class TrayStatusItem final : public StatusItem {
public:
    // `shownChanged` runs when the icon comes to show in a tray or ceases to.
    TrayStatusItem(Click onClick, const SystemTray& tray, std::function<void()> shownChanged);
    ~TrayStatusItem() override;
    TrayStatusItem(const TrayStatusItem&) = delete;
    TrayStatusItem& operator=(const TrayStatusItem&) = delete;

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    void setDesktopScheme(ColourScheme scheme) override;
    // Beside the panel the icon is in, or before it is in a tray, where a click on an icon in a tray would hang it.
    Placement::Anchor anchor() const override;

    // Puts the icon into the tray of that manager window, a window made anew where it was made for another, or with
    // none takes it out of any.
    void follow(xcb_window_t manager);
    // The manager window of the tray the icon's window was made for; none while there is no window.
    xcb_window_t madeFor() const { return window_ ? madeFor_ : xcb_window_t{XCB_NONE}; }
    // Whether the icon shows in a tray.
    bool inTray() const;
    // Judges the ink again from what lies behind the icon and what the tray tells, and draws the icon again where it
    // changed.
    void reink();

private:
    void draw();
    void leave();

    Click onClick_;
    const SystemTray& systemTray_;
    std::function<void()> shownChanged_;
    // Its window, and the tray's manager window it was made for.
    QPointer<TrayIconWindow> window_;
    xcb_window_t madeFor_ = XCB_NONE;
    StatusLook look_;
    ColourScheme desktop_ = ColourScheme::unstated;
    GlyphInk ink_;
    TrayGround ground_;
};

} // namespace quorvello
