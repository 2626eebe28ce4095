#pragma once

#include <QColor>
#include <QImage>

#include <xcb/xcb.h>

#include <optional>

// What the tray shows round its icon, read from the icon's own window: Qt shows the XEmbed icon in a window whose
// background is the tray's (it takes its parent's), with the glyph drawn over it, clear of the window's edges.
namespace quorvello::TrayReading {

// A reading of the edges of the icon's window: the colour most of them show, or nothing where no one colour shows
// along more than half of them (a picture, a gradient).
struct Reading {
    std::optional<QColor> colour;

    bool operator==(const Reading&) const = default;
};

// The edges of the icon's window as the display shows them; nothing while they cannot be read as the window's own:
// another window over any of it (what shows there is that window's), the window not shown, or a display whose
// pixels are not read here.
std::optional<Reading> around(xcb_connection_t* connection, xcb_window_t icon);

// The colour most pixels along the picture's edges have, where more than half of them have it and it is opaque.
std::optional<QColor> edgeColour(const QImage& picture);

} // namespace quorvello::TrayReading
