#pragma once

#include <QColor>

#include <xcb/xcb.h>

#include <optional>

namespace quorvello {

// The colour the X11 system tray of the app's screen asks its icons to draw their ordinary parts in, where it asks:
// the first of the colours of _NET_SYSTEM_TRAY_COLORS on the window that manages the tray. The atoms are interned
// once, and the manager and its colour kept: they are read again when told to (the icon went to another tray) and
// when the display says the colours changed or the manager went.
class SystemTrayColours {
public:
    explicit SystemTrayColours(xcb_connection_t* connection);

    // Looks for the tray's manager again and reads its colour, following its changes from then on.
    void findManager();
    // Takes in an event of the display; whether it changed the colour.
    bool take(const xcb_generic_event_t& event);
    // Nothing where no tray runs or it asks for no colour.
    const std::optional<QColor>& normal() const { return normal_; }

private:
    std::optional<QColor> read() const;

    xcb_connection_t* connection_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t colours_ = XCB_ATOM_NONE;
    xcb_window_t manager_ = XCB_NONE;
    std::optional<QColor> normal_;
};

} // namespace quorvello
