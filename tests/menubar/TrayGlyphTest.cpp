#include "menubar/statusitem/TrayGlyph.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace quorvello {
namespace {

using State = MenuGlyph::State;

const QColor lightTray(0xDC, 0xDA, 0xD5);
const QColor darkTray(0x2B, 0x2B, 0x2D);
const double ratios[] = {1, 1.5, 2, 3};
// The ink of a tray that shows its colour round the icon and behind it, and of one that shows and tells nothing.
const GlyphInk onLightTray = GlyphInk::forTray(lightTray, lightTray, std::nullopt, ColourScheme::unstated);
const GlyphInk keylined = GlyphInk::forTray(std::nullopt, std::nullopt, std::nullopt, ColourScheme::unstated);

// How a tray lays its icon's pixels over itself: as a compositor does, or taking them for plain colours and alphas
// where they are premultiplied ones, as some trays that draw their icons themselves do.
enum class Laid { over, asPlain };

// The glyph as a tray of that colour shows it.
QImage onTray(State state, std::optional<double> lidAngle, double ratio, const QColor& tray, const GlyphInk& ink,
              Laid laid = Laid::over)
{
    const QImage glyph = TrayGlyph::image(state, lidAngle, ratio, ink);
    QImage shown(glyph.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(glyph.devicePixelRatio());
    shown.fill(tray);
    if (laid == Laid::over) {
        QPainter(&shown).drawImage(0, 0, glyph);
        return shown;
    }
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) {
            const QRgb pixel = glyph.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            // Format_ARGB32_Premultiplied: its channels as they are held.
            const QRgb held = reinterpret_cast<const QRgb*>(glyph.constScanLine(y))[x];
            const auto laidOver = [alpha](int drawn, int under) {
                return static_cast<int>(std::lround(drawn * alpha + under * (1 - alpha)));
            };
            shown.setPixel(x, y, qRgb(laidOver(qRed(held), tray.red()), laidOver(qGreen(held), tray.green()),
                                      laidOver(qBlue(held), tray.blue())));
        }
    return shown;
}

// Each pixel of the base fully drawn or not at all, whatever its ink: the rows from the hinge down (the base and its
// keyline) and the columns left of the hinge hold no blended edge.
TEST(TrayGlyph, IsDrawnOnWholePixelsAtEveryScale)
{
    for (const auto& [name, ink] : {std::pair{"on a light tray", onLightTray}, std::pair{"keylined", keylined}})
        for (const double ratio : ratios)
            for (const State state : {State::off, State::watching, State::holding}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(ratio) + " "
                             + std::to_string(static_cast<int>(state)));
                const QImage glyph = TrayGlyph::image(state, std::nullopt, ratio, ink);
                EXPECT_EQ(glyph.devicePixelRatio(), ratio);
                const int keyline = static_cast<int>(std::lround(ratio));
                EXPECT_EQ(glyph.size(), QSize(static_cast<int>(std::lround(18 * ratio)) + 2 * keyline,
                                              static_cast<int>(std::lround(12 * ratio)) + 2 * keyline));
                // The base and its keyline: the rows up from the lowest drawn, at the first column it draws, which
                // lies left of the lid; as thick as 1.6 points rounded up, with a keyline's point above and below.
                int bottom = glyph.height() - 1;
                while (bottom > 0 && qAlpha(glyph.pixel(glyph.width() / 2, bottom)) == 0)
                    --bottom;
                const int full = qAlpha(glyph.pixel(glyph.width() / 2, bottom));
                int left = 0;
                while (left < glyph.width() && qAlpha(glyph.pixel(left, bottom)) == 0)
                    ++left;
                int hinge = bottom;
                while (hinge > 0 && qAlpha(glyph.pixel(left, hinge - 1)) == full)
                    --hinge;
                EXPECT_EQ(bottom + 1 - hinge,
                          static_cast<int>(std::ceil(1.6 * ratio)) + (ink.keyline() ? 2 * keyline : 0));
                for (int y = hinge; y < glyph.height(); ++y)
                    for (int x = 0; x < glyph.width(); ++x) {
                        const int alpha = qAlpha(glyph.pixel(x, y));
                        EXPECT_TRUE(alpha == 0 || alpha == full) << x << "," << y << ": " << alpha;
                    }
            }
}

// On trays that show their colour, light, dark, black, white and a deep blue, in each state: one ink without a
// keyline; the lid and the base stand out from the tray by 3 to 1, and from each other as holding's lid does from
// watching's, by 1.5 to 1; so too on a tray that takes the icon's premultiplied pixels for plain ones.
TEST(TrayGlyph, OnATrayOfAKnownColourEveryPartStandsOutInOneInk)
{
    for (const QColor& tray :
         {lightTray, darkTray, QColor(Qt::white), QColor(Qt::black), QColor(0x1F, 0x4E, 0x9A)})
        for (const double ratio : {1.0, 2.0})
            for (const Laid laid : {Laid::over, Laid::asPlain}) {
                SCOPED_TRACE(tray.name().toStdString() + " at " + std::to_string(ratio)
                             + (laid == Laid::over ? " laid over" : " taken as plain"));
                const GlyphInk ink = GlyphInk::forTray(tray, tray, std::nullopt, ColourScheme::unstated);
                EXPECT_FALSE(ink.keyline());
                QColor lids[2];
                for (const State state : {State::off, State::watching, State::holding}) {
                    const QImage shown = onTray(state, 60.0, ratio, tray, ink, laid);
                    if (laid == Laid::over) {
                        const std::string name = "menubar/tray-glyph-" + tray.name().mid(1).toStdString() + "-"
                            + std::to_string(static_cast<int>(ratio)) + "x-"
                            + std::to_string(static_cast<int>(state));
                        testing::keepArtifact(shown, name);
                        for (int y = 0; y < shown.height(); ++y)
                            for (int x = 0; x < shown.width(); ++x)
                                ASSERT_TRUE(testing::Contrast::mixOf(shown.pixelColor(x, y), ink.ink(), tray))
                                    << x << "," << y << ": " << shown.pixelColor(x, y).name().toStdString();
                    }
                    const QColor lid =
                        testing::Contrast::addedInk(shown, onTray(state, 0.0, ratio, tray, ink, laid));
                    int bottom = shown.height() - 1;
                    while (bottom > 0 && shown.pixelColor(shown.width() / 2, bottom) == tray)
                        --bottom;
                    const QColor base = shown.pixelColor(shown.width() / 2, bottom);
                    SCOPED_TRACE(static_cast<int>(state));
                    EXPECT_GE(testing::Contrast::ratio(lid, tray), 3) << "lid " << lid.name().toStdString();
                    EXPECT_GE(testing::Contrast::ratio(base, tray), 3) << "base " << base.name().toStdString();
                    EXPECT_GE(testing::Contrast::ratio(lid, base), 1.5)
                        << lid.name().toStdString() << " on " << base.name().toStdString();
                    if (state != State::off)
                        lids[state == State::holding] = lid;
                }
                EXPECT_GE(testing::Contrast::ratio(lids[0], lids[1]), 1.5)
                    << lids[0].name().toStdString() << " and " << lids[1].name().toStdString();
            }
}

// On mid-tone trays, from which neither black nor white stands out by enough for three strengths 1.5 to 1 apart
// (mid greys, a mid blue): each part on a rim of the other of black and white, which stands out from the tray by 3
// to 1, and on it the three states told apart: watching's lid from holding's, off's base from the others', and in
// each state the lid from the base, each by 1.5 to 1. Measured inside the parts, ten points right of the hinge: the
// base's top row, and the lid three points above it (the lid open in every state, as the live lid draws it).
TEST(TrayGlyph, OnAMidToneTrayTheStatesStandApartOnARim)
{
    for (const QColor& tray : {QColor(0x80, 0x80, 0x80), QColor(0x76, 0x76, 0x76), QColor(0x33, 0x66, 0xCC)})
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(tray.name().toStdString() + " at " + std::to_string(ratio));
            const GlyphInk ink = GlyphInk::forTray(tray, tray, std::nullopt, ColourScheme::unstated);
            ASSERT_TRUE(ink.keyline());
            EXPECT_GE(testing::Contrast::ratio(*ink.keyline(), tray), 3) << ink.keyline()->name().toStdString();
            // The glyph's point of room, then its base from 1.5 points in and up, 1.6 points thick, on whole pixels.
            const int room = static_cast<int>(std::lround(ratio));
            const int x = room + static_cast<int>(std::lround(1.5 * ratio) + 10 * ratio);
            const int baseTop =
                room + static_cast<int>(std::lround(10.5 * ratio)) - static_cast<int>(std::ceil(1.6 * ratio));
            std::map<State, std::pair<QColor, QColor>> parts;
            for (const State state : {State::off, State::watching, State::holding}) {
                const QImage shown = onTray(state, 120.0, ratio, tray, ink);
                testing::keepArtifact(shown, "menubar/tray-glyph-rimmed-" + tray.name().mid(1).toStdString() + "-"
                                          + std::to_string(static_cast<int>(ratio)) + "x-"
                                          + std::to_string(static_cast<int>(state)));
                const QColor lid = shown.pixelColor(x, baseTop - static_cast<int>(3 * ratio));
                const QColor base = shown.pixelColor(x, baseTop);
                SCOPED_TRACE(static_cast<int>(state));
                EXPECT_GE(testing::Contrast::ratio(lid, base), 1.5)
                    << lid.name().toStdString() << " on " << base.name().toStdString();
                parts[state] = {lid, base};
            }
            const auto apart = [](const QColor& one, const QColor& other) {
                return testing::Contrast::ratio(one, other);
            };
            EXPECT_GE(apart(parts[State::watching].first, parts[State::holding].first), 1.5) << "the lids";
            EXPECT_GE(apart(parts[State::off].second, parts[State::watching].second), 1.5) << "the bases";
        }
}

// Where nothing tells the tray's colour: black on a white keyline, or white on a black one where the desktop
// prefers dark, each part on a keyline of its own, so that a line of the keyline parts holding's lid from its base.
TEST(TrayGlyph, WhereNothingTellsTheTraysColourEachPartHasAKeyline)
{
    for (const ColourScheme desktop : {ColourScheme::unstated, ColourScheme::light, ColourScheme::dark}) {
        SCOPED_TRACE(static_cast<int>(desktop));
        const GlyphInk ink = GlyphInk::forTray(std::nullopt, std::nullopt, std::nullopt, desktop);
        ASSERT_TRUE(ink.keyline());
        EXPECT_EQ(ink.ink(), desktop == ColourScheme::dark ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(*ink.keyline(), desktop == ColourScheme::dark ? QColor(Qt::black) : QColor(Qt::white));
        const double ratio = 2;
        const QImage glyph = TrayGlyph::image(State::holding, std::nullopt, ratio, ink);
        testing::keepArtifact(glyph, "menubar/tray-glyph-keylined-" + std::to_string(static_cast<int>(desktop)));
        // Ten points right of the hinge (the glyph's point of room, the base's 1.5): the base, a keyline's point
        // above it, and the lid above that.
        const int x = static_cast<int>((1 + 1.5 + 10) * ratio);
        const int baseTop = static_cast<int>((1 + 12 - 1.5) * ratio) - static_cast<int>(std::ceil(1.6 * ratio));
        const auto colour = [&](int y) { return glyph.pixelColor(x, y); };
        EXPECT_EQ(colour(baseTop), ink.ink());
        EXPECT_EQ(colour(baseTop - 1), *ink.keyline()) << "a line between the lid and the base";
        const QColor lid = colour(baseTop - static_cast<int>(3 * ratio));
        EXPECT_GE(testing::Contrast::ratio(lid, *ink.keyline()), 3) << lid.name().toStdString();
        EXPECT_GE(testing::Contrast::ratio(lid, ink.ink()), 1.5) << lid.name().toStdString();
    }
}

// What a tray shows and tells chooses the ink: a colour it tells where it reads on the tray; black or white, whichever
// stands out more, where it does not or nothing is told; the told colour where nothing shows, on a rim, as on a
// mid-tone tray. Where the screen shows the icon on a ground of its own (black behind a translucent icon's glyph on a
// display without a compositor), the ink still reads on the tray, and is drawn on a rim unless it stands out from that
// ground by itself; where only the ground behind the glyph is known, the ink reads on that.
TEST(GlyphInk, WhatTheTrayShowsAndTellsChoosesTheInk)
{
    const QColor navy(0x10, 0x20, 0x60);
    const QColor paleYellow(0xF0, 0xE8, 0xA0);
    const QColor black(Qt::black);
    struct Case {
        const char* what;
        std::optional<QColor> tray;
        std::optional<QColor> behind;
        std::optional<QColor> told;
        QColor ink;
        std::optional<QColor> rim;
    };
    const Case cases[] = {
        {"a light tray", lightTray, lightTray, std::nullopt, Qt::black, std::nullopt},
        {"a dark tray", darkTray, darkTray, std::nullopt, Qt::white, std::nullopt},
        {"a deep blue tray", QColor(0x1F, 0x4E, 0x9A), QColor(0x1F, 0x4E, 0x9A), std::nullopt, Qt::white,
         std::nullopt},
        {"a mid grey tray", QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), std::nullopt, Qt::black,
         QColor(Qt::white)},
        {"a light tray telling a colour that reads on it", lightTray, lightTray, navy, navy, std::nullopt},
        {"a light tray telling a colour that does not", lightTray, lightTray, paleYellow, Qt::black, std::nullopt},
        {"a dark tray telling a colour that reads on it", darkTray, darkTray, paleYellow, paleYellow, std::nullopt},
        {"a tray that shows nothing but tells a colour", std::nullopt, std::nullopt, paleYellow, paleYellow,
         QColor(Qt::black)},
        {"a light tray showing the icon on black", lightTray, black, std::nullopt, Qt::black, QColor(Qt::white)},
        {"a dark tray showing the icon on black", darkTray, black, std::nullopt, Qt::white, std::nullopt},
        {"a light tray showing the icon on black, telling a colour", lightTray, black, navy, navy, QColor(Qt::white)},
        {"a light tray round a ground behind the glyph of no one colour", lightTray, std::nullopt, std::nullopt,
         Qt::black, QColor(Qt::white)},
        {"a ground behind the glyph in a tray of no one colour", std::nullopt, darkTray, std::nullopt, Qt::white,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GlyphInk ink = GlyphInk::forTray(c.tray, c.behind, c.told, ColourScheme::dark);
        EXPECT_EQ(ink.ink(), c.ink);
        EXPECT_EQ(ink.keyline(), c.rim);
        // The faintest part stands out from what it is drawn on, the ground behind the glyph or the rim, by 3 to 1.
        const QColor ground = c.rim.value_or(c.behind.value_or(QColor()));
        const double faint = ink.alpha(MenuGlyph::lidAlpha(MenuGlyph::State::watching));
        const auto mix = [&](int inkChannel, int groundChannel) {
            return static_cast<int>(std::lround(faint * inkChannel + (1 - faint) * groundChannel));
        };
        const QColor faintPart(mix(c.ink.red(), ground.red()), mix(c.ink.green(), ground.green()),
                               mix(c.ink.blue(), ground.blue()));
        EXPECT_GE(testing::Contrast::ratio(faintPart, ground), 3) << faintPart.name().toStdString();
        EXPECT_EQ(ink.alpha(MenuGlyph::baseAlpha(MenuGlyph::State::watching)), 1);
    }
}

} // namespace
} // namespace quorvello
