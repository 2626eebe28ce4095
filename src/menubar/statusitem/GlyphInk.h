#pragma once

#include "host/DesktopAppearance.h"

#include <QColor>

#include <optional>

namespace quorvello {

// The one colour the status glyph is drawn in on a ground, and how strongly each of its parts is drawn, in three
// strengths for the template's three: what the template draws faintest (the lid while watching) stands out from the
// ground by a little more than 3 to 1, what it draws full (the base while watching or holding) is the ink itself, and
// what it draws between (the lid while holding, the base while off) stands out by the geometric mean of the two
// ratios, as far from either as can be. So every part reads, the lid stays apart from the base in every state, and
// holding's lid apart from watching's: by 1.5 to 1 at least where the ink stands out from the ground by 7.2 to 1.
class GlyphInk {
public:
    // `ink` on a ground of a known colour.
    GlyphInk(const QColor& ink, const QColor& ground);

    // The ink of an icon in a tray, from the colour the tray shows round the icon as read where the reading can be
    // trusted (`shown`), the colour it tells its icons to draw in (`told`) and the look the desktop prefers. On a
    // ground it shows: the told colour where it reads there by 4.5 to 1, else black or white, whichever stands out
    // more. Without one: the told colour, or where nothing is told black, or white where the desktop prefers dark.
    // Each part is drawn on a keyline (a rim) of black or white, whichever stands out more from the ink, wherever
    // the tray's colour is not known, and on a tray too near the ink for its three strengths to stand 1.5 to 1
    // apart (a mid grey, a mid blue): the rim stands out from a tray of any colour, and the strengths apart on it.
    static GlyphInk forTray(const std::optional<QColor>& shown, const std::optional<QColor>& told,
                            ColourScheme desktop);

    const QColor& ink() const { return ink_; }
    // The keyline drawn around each part, under it; nothing for none.
    const std::optional<QColor>& keyline() const { return keyline_; }
    // The alpha a part that the template draws at `templateAlpha` is drawn at.
    double alpha(double templateAlpha) const;

    bool operator==(const GlyphInk&) const = default;

private:
    GlyphInk(const QColor& ink, const QColor& ground, std::optional<QColor> keyline);

    QColor ink_;
    QColor ground_;
    std::optional<QColor> keyline_;
};

} // namespace quorvello
