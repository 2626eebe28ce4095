#pragma once

#include <QPalette>
#include <QRectF>

class QPainter;

// When a control shows its focus ring: only after the person moved the focus with the keyboard, and until their next
// click. Qt also moves the focus on its own, with the reason of the Tab key (to the next control when the focused
// one hides, as when a page replaces another), and a click on a control that takes no focus leaves the focus where
// it was: neither leaves a ring behind.
namespace quorvello::FocusRing {

// Starts following the keyboard and the pointer of the application, once; a control that draws a ring calls it
// when it is made.
void follow();
// Whether a ring shows now around the control that has the focus.
bool shows();

// Paints the ring along the inside of `outline`, a rounded rectangle: two pixels of the accent, which stands out from
// the window, a form's rows and the faint fills of the kit by 3 to 1 at least; on a face filled with the accent
// (`onAccent`), the text colour of the accent, a pixel further in, so that the accent shows on both of its sides.
void paint(QPainter& painter, const QRectF& outline, double radius, const QPalette& palette, bool onAccent = false);

} // namespace quorvello::FocusRing
