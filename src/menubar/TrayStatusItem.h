#pragma once

#include "menubar/StatusItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace quorvello {

// The status item as an icon in the desktop's system tray. A tray shows icons only, so the text beside the icon is
// not shown there; the tooltip is. The tray shows its context menu itself on a right click, filled afresh as it
// opens; a left click with the control key asks for the menu through `onClick`.
class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem(Click onClick, FillMenu fillMenu);

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    QRect geometry() const override;
    QScreen* screen() const override;

private:
    void draw();

    QMenu contextMenu_;
    QSystemTrayIcon tray_;
    StatusLook look_;
    // Where the last click was, for trays that do not tell where the icon is.
    QPoint clickedAt_;
};

} // namespace quorvello
