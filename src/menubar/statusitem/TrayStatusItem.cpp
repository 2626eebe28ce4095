#include "menubar/statusitem/TrayStatusItem.h"

#include "menubar/PlainText.h"
#include "menubar/statusitem/ClickedPanel.h"
#include "menubar/statusitem/TrayGlyph.h"

namespace quorvello {

TrayStatusItem::TrayStatusItem(Click onClick, const SystemTray& tray, std::function<void()> shownChanged)
    : onClick_(std::move(onClick)), systemTray_(tray), shownChanged_(std::move(shownChanged)),
      ink_(GlyphInk::forTray(std::nullopt, std::nullopt, tray.normal(), desktop_)),
      ground_([this] { return window_.data(); }, [this] { reink(); })
{
}

TrayStatusItem::~TrayStatusItem()
{
    delete window_.data();
}

void TrayStatusItem::follow(xcb_window_t manager)
{
    if (window_ && manager == madeFor_)
        return;
    leave();
    if (manager == XCB_NONE)
        return;
    madeFor_ = manager;
    window_ = new TrayIconWindow(onClick_, shownChanged_);
    draw();
    reink();
}

void TrayStatusItem::leave()
{
    if (!window_)
        return;
    const bool wasShown = window_->inTray();
    // Not while a click on it may still be on the stack (the quick menu runs a loop of its own).
    window_->hide();
    window_->deleteLater();
    window_.clear();
    madeFor_ = XCB_NONE;
    if (wasShown)
        shownChanged_();
}

bool TrayStatusItem::inTray() const
{
    return window_ && window_->inTray();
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
    ground_.judgeAgain();
}

void TrayStatusItem::reink()
{
    // The tray's ink, not the app's look.
    const TrayReading::Reading& shown = ground_.shown();
    const GlyphInk ink = GlyphInk::forTray(shown.tray, shown.behind, systemTray_.normal(), desktop_);
    if (ink == ink_)
        return;
    ink_ = ink;
    draw();
}

void TrayStatusItem::draw()
{
    if (!window_)
        return;
    window_->setIcon(TrayGlyph::icon(look_.state, look_.lidAngle, ink_));
    window_->setToolTip(PlainText::toolTip(look_.toolTip));
}

Placement::Anchor TrayStatusItem::anchor() const
{
    if (!window_)
        return ClickedPanel::beforeClick();
    return ClickedPanel::around(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
}

} // namespace quorvello
