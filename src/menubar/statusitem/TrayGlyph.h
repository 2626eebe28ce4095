#pragma once

#include "menubar/statusitem/GlyphInk.h"
#include "menubar/MenuGlyph.h"

#include <QIcon>
#include <QImage>

#include <optional>

// The menu-bar glyph as a system tray shows it: in one ink, each part at the alpha the ink gives for the template's
// (GlyphInk), each on its keyline where the ink has one, else on the ground it stands out from, so that it is opaque
// wherever it is drawn whole; drawn on whole pixels of the screen at every scale.
namespace quorvello::TrayGlyph {

// The glyph for a screen of the given device pixel ratio (one that is not a positive number counts as 1), with a
// point of room on every side for the keyline.
QImage image(MenuGlyph::State state, std::optional<double> lidAngle, double devicePixelRatio, const GlyphInk& ink);

// An icon that draws image() for the pixel ratio of whatever it is painted on, centred on whole pixels, in the ink.
QIcon icon(MenuGlyph::State state, std::optional<double> lidAngle, const GlyphInk& ink);

} // namespace quorvello::TrayGlyph
