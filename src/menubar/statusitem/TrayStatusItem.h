#pragma once

#include "menubar/statusitem/GlyphInk.h"
#include "menubar/statusitem/StatusItem.h"
#include "menubar/statusitem/SystemTray.h"
#include "menubar/statusitem/TrayGround.h"

#include <QSystemTrayIcon>

#include <optional>

namespace quorvello {

// The status item as an icon in the desktop's system tray. A tray shows icons only, so the text beside the icon is
// not shown there; the tooltip is. A right click, or a left click with the control key, asks for the menu through
// `onClick`, which shows it under the icon: the tray's own context menu would open at the pointer, over the tray.
// The icon is drawn in the tray's ink, judged from what lies behind it (TrayGround) and what the tray tells
// (SystemTray) when those change, never as it is painted: a paint asks the display for nothing. Qt puts the icon into
// every tray that starts while it lives, and takes it out of one that ends.
class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem(Click onClick, const SystemTray& tray);

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    void setDesktopScheme(ColourScheme scheme) override;
    QRect geometry() const override;
    QScreen* screen() const override;

    // Judges the ink again from what lies behind the icon and what the tray tells, and draws the icon again where it
    // changed.
    void reink();

private:
    void draw();

    const SystemTray& systemTray_;
    QSystemTrayIcon tray_;
    StatusLook look_;
    ColourScheme desktop_ = ColourScheme::unstated;
    GlyphInk ink_;
    std::optional<TrayGround> ground_;
    // Where the last click was, for trays that do not tell where the icon is.
    QPoint clickedAt_;
};

} // namespace quorvello
