#pragma once

#include <QImage>

#include <optional>

// The menu-bar icon: a side view of an open laptop, a flat base and a lid drawn as a wedge hinged at the base's
// left end. How far the lid is open and how dark the icon is tell off, watching and holding apart.
namespace quorvello::MenuGlyph {

enum class State {
    off,      // the mode is Off and nothing holds the machine awake
    watching, // a mode other than Off, not holding
    holding,  // system sleep is switched off
};

// The icon as an 18 x 12 point template image for a screen of the given device pixel ratio (a ratio that is not
// a positive number counts as 1): only its alpha matters, the colour is left to whoever shows it. `lidAngle` is
// the real lid angle in degrees, or nothing when the live lid icon is off or no reading exists (a reading that
// is not a number counts as none); with it the wedge follows the lid, a closed or nearly closed lid drawing none.
QImage image(State state, std::optional<double> lidAngle, double devicePixelRatio);

// How many degrees the lid is drawn open, or nothing for no lid. A real lid opened 0 to 120 degrees (and beyond) is
// drawn opened 0 to 35 degrees.
std::optional<double> wedgeOpening(State state, std::optional<double> lidAngle);

} // namespace quorvello::MenuGlyph
