#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace quorvello::testing::Contrast {

// The contrast ratio of two colours as the accessibility guidelines define it, from 1 (the same) to 21 (black and
// white): (the lighter's relative luminance + 0.05) / (the darker's + 0.05).
double ratio(const QColor& one, const QColor& other);

// How the text in a box of a screenshot stands out from what it is drawn on: its ink is the colour that stands out
// most from the colour most of the box has (strays of a neighbouring surface at the box's corners left out); on a
// gradient, which has no such colour, the background is what lies nearest to the ink above and below the text. A
// box that shows no text reads as its background alone, ratio 1.
struct Reading {
    QColor background;
    QColor ink;
    double ratio = 1;
};
// The box is cut to the picture.
Reading read(const QImage& picture, const QRect& box);
// The colour most pixels of the box have.
QColor dominant(const QImage& picture, const QRect& box);
// The ink of what one picture shows and the other, of the same size, does not: the colour most of the pixels have
// in `with` where it differs from `without`; an invalid colour where they do not differ.
QColor addedInk(const QImage& with, const QImage& without);

// The pixel of the picture that stands out most from the colour.
QColor strongestOn(const QImage& picture, const QColor& ground);

// Whether the colour is `ink` at some alpha over `ground`, as a screen mixes them (within a few levels of each
// channel): nothing of another colour, such as a keyline around the ink.
bool mixOf(const QColor& colour, const QColor& ink, const QColor& ground);

} // namespace quorvello::testing::Contrast
