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

    // The ink of an icon in a tray, from what the screen shows where that can be trusted: the colour of the tray round
    // the icon (`tray`) and the colour behind the glyph (`behind`), which is the tray's but where the display shows
    // the icon on a ground of its own (a translucent icon's window drawn black on a display without a compositor);
    // from the colour the tray tells its icons to draw in (`told`), and the look the desktop prefers. The ink reads on
    // the tray: the told colour where it reads there by 4.5 to 1, else black or white, whichever stands out more (on
    // the colour behind the glyph where the tray's is not known). Without either: the told colour, or where nothing is
    // told black, or white where the desktop prefers dark. Each part is drawn on a keyline (a rim) of black or white,
    // whichever stands out more from the ink, unless the ink stands out from the colour behind the glyph by enough for
    // its three strengths to stand 1.5 to 1 apart there: so where that colour is not known, on a tray too near the
    // ink (a mid grey, a mid blue), and where the ground behind the glyph is too near it (black behind a dark ink).
    static GlyphInk forTray(const std::optional<QColor>& tray, const std::optional<QColor>& behind,
                            const std::optional<QColor>& told, ColourScheme desktop);

    const QColor& ink() const { return ink_; }
    // The keyline drawn around each part, under it; nothing for none.
    const std::optional<QColor>& keyline() const { return keyline_; }
    // What each part is drawn on and stands out from: the keyline's colour where there is one, else the ground.
    const QColor& ground() const { return ground_; }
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
