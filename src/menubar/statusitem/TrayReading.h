#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <optional>

// What the tray shows round its icon. Qt shows the XEmbed icon in a window of its own. On a tray that offers no
// visual with alpha, that window takes its parent's background, the tray's, with the glyph drawn over it clear of its
// edges. On one that does (as compositing panels do), the window is translucent: its clear pixels hold nothing the
// tray shows, and the tray lays it over its own colour. So the ground is read in one picture of the tray's window
// round the icon: the tray's own pixels beside the icon, and the icon's edges only where its window is opaque.
namespace quorvello::TrayReading {

// How far beyond the icon's window the picture reaches, in pixels, where the tray's window reaches that far.
constexpr int reach = 2;

// A reading: the colour the tray shows round its icon, or nothing where no one colour shows along more than half of
// what was read (a picture, a gradient).
struct Reading {
    std::optional<QColor> colour;

    bool operator==(const Reading&) const = default;
};

// A reading of the icon's window within the tray's top-level window (the root's child that holds it), as the display
// holds them: three requests answered together, then the picture. Nothing where they cannot be read (a window gone or
// not shown, a display whose pixels are not read here). What covers them is not looked at: the caller knows.
std::optional<Reading> around(xcb_connection_t* connection, xcb_window_t icon, xcb_window_t topLevel);

// The colour in a picture of what is round the icon, `icon` its place in the picture: the colour most of the pixels
// beyond the icon, and the icon's outermost pixels where its window is opaque, have, where more than half of them
// have it and it is opaque.
std::optional<QColor> groundColour(const QImage& picture, const QRect& icon, bool iconOpaque);

} // namespace quorvello::TrayReading
