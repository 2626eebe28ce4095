#pragma once

#include "core/Loop.h"
#include "host/StatusNotifier.h"
#include "menubar/statusitem/GlyphInk.h"
#include "menubar/statusitem/SettledReading.h"
#include "menubar/statusitem/StatusItem.h"

#include <QColor>
#include <QMenu>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvello {

// The status item as an icon in the desktop's tray over the session bus (StatusNotifier), offered for the whole run
// to whichever panel runs. Such a panel takes pictures of the icon and scales the one it picks to its icons' size;
// it tells no colour. So each picture is the glyph drawn for its size, filling it, in the ink that reads on the
// panel's colour as the screen shows it (GlyphInk::forTray), read when a panel comes to show the icon (as it reads the
// pictures, until a colour is known), and, until a reading, or where the panel shows no one colour, in the ink of the
// desktop's look on a rim. A click tells only a point, in whatever units the panel has: the popover and the menu hang
// from the panel clicked (ClickedPanel), whose colour is read again then.
class BusStatusItem final : public StatusItem {
public:
    // `panelChanged` runs when a panel comes to show the icon or ceases to, and when the item begins or ends asking
    // whether one does. A panel that shows the item's menu itself has it from `menu`, made afresh each time.
    BusStatusItem(Loop& loop, Click onClick, Menu menu, std::function<void()> panelChanged);

    void setLook(const StatusLook& look) override;
    const StatusLook& look() const override { return look_; }
    void setDesktopScheme(ColourScheme scheme) override;
    // Beside the panel where the icon was last clicked (ClickedPanel::after), or before any click, the panel that holds
    // the tray (ClickedPanel::beforeClick).
    Placement::Anchor anchor() const override;

    // Whether a panel shows the icon, or it is finding out whether one does: a panel that runs over the bus may show
    // it any moment then.
    StatusNotifier::Panel panel() const;

    // The sizes of the pictures offered, in pixels: what panels give their icons at once and twice the scale, the
    // largest twice the commonest, so that a panel that scales the largest down to its icons' size halves it.
    static const std::vector<int>& sizes();
    // The pictures of the look's glyph in the ink, one for each size, each filled by the glyph drawn for it.
    static std::vector<StatusNotifier::Picture> pictures(const StatusLook& look, const GlyphInk& ink);

private:
    StatusNotifier::Texts texts() const;
    // The pictures of the look now, drawn when a panel first reads them.
    const std::vector<StatusNotifier::Picture>& drawn();
    // The quick menu as it is now, kept for the panel to choose from.
    std::vector<MenuItem> menuItems();
    void choose(const std::vector<std::size_t>& place);
    // Drops the pictures drawn, and tells the panel.
    void redraw();
    // The colour most of the panel the icon hangs in shows on the screen: nothing where it shows no one colour;
    // no reading where no panel shows or the screen cannot be read.
    std::optional<std::optional<QColor>> readPanel() const;

    StatusLook look_;
    ColourScheme desktop_ = ColourScheme::unstated;
    // What the popover hangs from since the last click.
    std::optional<Placement::Anchor> clicked_;
    std::optional<std::vector<StatusNotifier::Picture>> pictures_;
    SettledReading<std::optional<QColor>> panelColour_;
    Menu makeMenu_;
    // The menu a panel showed last, whose items it chooses from.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<StatusNotifier::Item> item_;
};

} // namespace quorvello
