#pragma once

#include "menubar/StaysAbove.h"
#include "menubar/statusitem/StatusItem.h"

#include <QWidget>

namespace quorvello {

// The status item while no tray shows the icon: a small frameless strip that stays on top at the right end of the top
// edge of the space the panels leave on the primary screen (the work area a window manager tells), at the status
// bar's level (StaysAbove), showing the icon and the text beside it; a dock to a window manager. It never takes the
// focus, so clicking it leaves the popover's focus alone.
class StatusStrip final : public QWidget, public StatusItem {
public:
    // The strip's height, as a menu bar's.
    static constexpr int barHeight = 24;

    explicit StatusStrip(Click onClick);

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    // The strip is drawn in the app's own look.
    void setDesktopScheme(ColourScheme) override {}
    // Below the strip.
    Placement::Anchor anchor() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Sizes the strip for the look and puts it at the top right of the primary screen's work area.
    void place();
    // Places the strip again whenever the work area of the screen changes.
    void followScreen(QScreen* screen);
    QFont titleFont() const;

    Click onClick_;
    StatusLook look_;
    QMetaObject::Connection followed_;
    StaysAbove above_{*this, StaysAbove::statusBar};
};

} // namespace quorvello
