#pragma once

#include <QImage>

#include <functional>
#include <optional>

// The menu-bar icon: a side view of an open laptop, a flat base and a lid drawn as a wedge hinged at the base's
// left end. How far the lid is open and how dark the icon is tell off, watching and holding apart.
namespace quorvello::MenuGlyph {

enum class State {
    off,      // the mode is Off and nothing holds the machine awake
    watching, // a mode other than Off, not holding
    holding,  // system sleep is switched off
};

// How strongly a part is drawn, given the alpha the template draws it at.
using Shading = std::function<double(double templateAlpha)>;

// The icon as an 18 x 12 point template image for a screen of the given device pixel ratio (a ratio that is not
// a positive number counts as 1): only its alpha matters, the colour is left to whoever shows it. `lidAngle` is
// the real lid angle in degrees, or nothing when the live lid icon is off or no reading exists (a reading that
// is not a number counts as none); with it the wedge follows the lid, a closed or nearly closed lid drawing none.
// With a shading, each part is drawn at the alpha it gives for the template's.
QImage image(State state, std::optional<double> lidAngle, double devicePixelRatio, const Shading& shading = {});

// The alphas the template draws the lid and the base at.
double lidAlpha(State state);
double baseAlpha(State state);

// How many degrees the lid is drawn open, or nothing for no lid. A real lid opened 0 to 120 degrees (and beyond) is
// drawn opened 0 to 35 degrees.
std::optional<double> wedgeOpening(State state, std::optional<double> lidAngle);

} // namespace quorvello::MenuGlyph
