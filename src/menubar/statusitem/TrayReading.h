#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <optional>

// What shows round the tray icon and behind it, read from the screen: what a person sees there, whatever the tray
// does with the icon's window. Qt shows the XEmbed icon in a window of its own, with the glyph drawn clear of its
// edges. On a tray that offers no visual with alpha, that window takes the tray's background and the tray's colour
// shows behind the glyph. On one that offers a 32-bit visual, the window is translucent: a compositor lays it over the
// tray's colour, while a display without one draws it into the tray's window with its clear pixels black, as it draws
// any window of another depth than its parent's (a tray that draws its icons itself, as tint2 does, shows them so on a
// bare X server). Nor does a picture of the tray's own window tell which: the display composites its icons into it
// otherwise than onto the screen. So the ground is read in one picture of the screen round the icon.
namespace quorvello::TrayReading {

// How far beyond the icon's window the picture reaches, in pixels, where the tray's window reaches that far.
constexpr int reach = 2;

// A reading: the colour the tray shows round its icon, and the colour that shows behind the glyph, each nothing where
// no one colour shows along more than half of what was read (a picture, a gradient, nothing read).
struct Reading {
    // Of the tray's pixels beyond the icon's window.
    std::optional<QColor> tray;
    // Of the icon window's outermost pixels, where the glyph never reaches.
    std::optional<QColor> behind;

    bool operator==(const Reading&) const = default;
};

// A reading of the icon's window within the tray's top-level window (the root's child that holds it) from the
// screen: three requests answered together, then the picture. Nothing where they cannot be read (a window gone or not
// shown, a screen whose pixels are not read here). What covers them is not looked at: the caller knows.
std::optional<Reading> around(xcb_connection_t* connection, xcb_window_t icon, xcb_window_t topLevel);

// The colour more than half of the pixels of that area of the screen show (a panel's, which shows the icons of a tray
// over the session bus on it); nothing where no one colour does, or it cannot be read.
std::optional<QColor> colourOf(xcb_connection_t* connection, const QRect& area);

// The reading of a picture of the screen round the icon, `icon` its place in the picture.
Reading of(const QImage& picture, const QRect& icon);

} // namespace quorvello::TrayReading
