#include "menubar/statusitem/GlyphInk.h"

#include "menubar/MenuGlyph.h"

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

// What the faintest part stands out from the ground by: 3 to 1, and a little more for the screen's rounding.
constexpr double faintest = 3.2;
// What a colour a tray tells its icons to draw in stands out from the tray by, at the least.
constexpr double toldReads = 4.5;
// What each of the ink's three strengths stands apart from the next by, at the least, and so what the ink itself
// must stand out from its ground by: the faintest's ratio times that twice.
constexpr double strengthsApart = 1.5;
constexpr double roomForThree = faintest * strengthsApart * strengthsApart;

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The contrast ratio of two colours as the accessibility guidelines define it, 1 to 21.
double contrast(const QColor& one, const QColor& other)
{
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// `ink` at `alpha` over `ground`, as a screen mixes them.
QColor mixed(const QColor& ink, const QColor& ground, double alpha)
{
    const auto mix = [alpha](float top, float under) { return static_cast<float>(alpha * top + (1 - alpha) * under); };
    return QColor::fromRgbF(mix(ink.redF(), ground.redF()), mix(ink.greenF(), ground.greenF()),
                            mix(ink.blueF(), ground.blueF()));
}

// Black or white, whichever stands out more from the ground.
QColor standingOut(const QColor& ground)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrast(black, ground) >= contrast(white, ground) ? black : white;
}

} // namespace

GlyphInk::GlyphInk(const QColor& ink, const QColor& ground) : GlyphInk(ink, ground, std::nullopt) {}

GlyphInk::GlyphInk(const QColor& ink, const QColor& ground, std::optional<QColor> keyline)
    : ink_(ink.toRgb()), ground_(ground.toRgb()), keyline_(std::move(keyline))
{
    ink_.setAlpha(255);
    ground_.setAlpha(255);
}

GlyphInk GlyphInk::forTray(const std::optional<QColor>& tray, const std::optional<QColor>& behind,
                           const std::optional<QColor>& told, ColourScheme desktop)
{
    const auto rimmed = [](const QColor& ink) {
        const QColor rim = standingOut(ink);
        return GlyphInk(ink, rim, rim);
    };
    if (!tray && !behind) {
        if (told)
            return rimmed(*told);
        return rimmed(desktop == ColourScheme::dark ? QColor(Qt::white) : QColor(Qt::black));
    }
    const QColor& round = tray ? *tray : *behind;
    const QColor ink = told && contrast(*told, round) >= toldReads ? *told : standingOut(round);
    if (behind && contrast(ink, *behind) >= roomForThree)
        return GlyphInk(ink, *behind);
    return rimmed(ink);
}

double GlyphInk::alpha(double templateAlpha) const
{
    // The template's faintest and fullest: the lid and the base while watching.
    const double templateFaint = MenuGlyph::lidAlpha(MenuGlyph::State::watching);
    const double templateFull = MenuGlyph::baseAlpha(MenuGlyph::State::watching);
    const double full = contrast(ink_, ground_);
    if (full <= faintest || templateAlpha >= templateFull)
        return 1;
    const double wanted = templateAlpha <= templateFaint ? faintest : std::sqrt(faintest * full);
    // The least alpha that stands out by as much: the ratio grows with the alpha.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        if (contrast(mixed(ink_, ground_, middle), ground_) >= wanted)
            high = middle;
        else
            low = middle;
    }
    return high;
}

} // namespace quorvello
