#pragma once

#include "menubar/MenuGlyph.h"

#include <QIcon>
#include <QImage>

#include <optional>

// The menu-bar glyph as a system tray shows it. A tray says nothing of the colour it is drawn on, and may be light or
// dark, so the glyph is drawn in two inks, on whole pixels of the screen at every scale: what the template draws full
// (the base while watching or holding, the lid while holding) in black on a white keyline a point wide, which stands
// out from a tray of any colour; what it draws faint (the base while off, the lid while watching) in a mid grey
// without a keyline, which stands out from a light and from a dark tray by 3 to 1 alike.
namespace quorvello::TrayGlyph {

// The grey of the faint parts.
QColor faintInk();

// The glyph for a screen of the given device pixel ratio (one that is not a positive number counts as 1), with the
// keyline's point on every side.
QImage image(MenuGlyph::State state, std::optional<double> lidAngle, double devicePixelRatio);

// An icon that draws image() for the pixel ratio of whatever it is painted on, centred on whole pixels.
QIcon icon(MenuGlyph::State state, std::optional<double> lidAngle);

} // namespace quorvello::TrayGlyph
