#pragma once

#include "core/Loop.h"
#include "host/DesktopAppearance.h"
#include "menubar/MenuGlyph.h"
#include "menubar/Placement.h"
#include "menubar/statusitem/GlyphInk.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;

namespace quorvello {

// What the status item shows.
struct StatusLook {
    MenuGlyph::State state = MenuGlyph::State::off;
    std::optional<double> lidAngle;
    // Beside the icon: empty, or a blank and the text.
    std::string title;
    std::string toolTip;

    bool operator==(const StatusLook&) const = default;
};

// The app's item in the menu bar: an icon in the desktop's system tray while one shows it, else a small strip at the
// top of the primary screen. Its clicks go to `onClick`.
class StatusItem {
public:
    // Called with false for a plain left click, with true for a right click or a click with the control key.
    using Click = std::function<void(bool menu)>;
    // The quick menu, made afresh, for a tray that shows the item's menu itself.
    using Menu = std::function<std::unique_ptr<QMenu>()>;

    // The icon in a tray while one shows it, else the strip, from now on; its events come on the loop.
    static std::unique_ptr<StatusItem> create(Loop& loop, Click onClick, Menu menu);
    virtual ~StatusItem() = default;

    virtual void setLook(const StatusLook& look) = 0;
    virtual const StatusLook& look() const = 0;
    // The look the desktop prefers, for an item drawn on what the desktop draws.
    virtual void setDesktopScheme(ColourScheme scheme) = 0;
    // What the popover and the menus hang from.
    virtual Placement::Anchor anchor() const = 0;

protected:
    // The glyph of `look` for a screen of that pixel ratio, in the ink, each part shaded as it gives.
    static QImage glyph(const StatusLook& look, double devicePixelRatio, const GlyphInk& ink);
};

} // namespace quorvello
