#include "menubar/TrayGlyph.h"

#include "support/Artifacts.h"
#include "support/Contrast.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quorvello {
namespace {

using State = MenuGlyph::State;

const QColor lightTray(0xDC, 0xDA, 0xD5);
const QColor darkTray(0x2B, 0x2B, 0x2D);
const double ratios[] = {1, 1.5, 2, 3};

// The glyph as a tray of that colour shows it.
QImage onTray(State state, std::optional<double> lidAngle, double ratio, const QColor& tray)
{
    const QImage glyph = TrayGlyph::image(state, lidAngle, ratio);
    QImage shown(glyph.size(), QImage::Format_RGB32);
    shown.fill(tray);
    QPainter(&shown).drawImage(0, 0, glyph);
    return shown;
}

// What `with` shows where `without` differs, on the tray elsewhere.
QImage difference(const QImage& with, const QImage& without, const QColor& tray)
{
    QImage shown(with.size(), QImage::Format_RGB32);
    shown.fill(tray);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                shown.setPixel(x, y, with.pixel(x, y));
    return shown;
}

// Each pixel fully drawn or not at all, but for the lid's slanted edge and its arc: the rows from the hinge down
// (the base and its keyline), and the columns left of the hinge.
TEST(TrayGlyph, IsDrawnOnWholePixelsAtEveryScale)
{
    for (const double ratio : ratios)
        for (const State state : {State::off, State::watching, State::holding}) {
            SCOPED_TRACE(std::to_string(ratio) + " " + std::to_string(static_cast<int>(state)));
            const QImage glyph = TrayGlyph::image(state, std::nullopt, ratio);
            EXPECT_EQ(glyph.devicePixelRatio(), ratio);
            const int keyline = static_cast<int>(std::lround(ratio));
            EXPECT_EQ(glyph.size(), QSize(static_cast<int>(std::lround(18 * ratio)) + 2 * keyline,
                                          static_cast<int>(std::lround(12 * ratio)) + 2 * keyline));
            // The base and its keyline: the rows up from the lowest drawn, at the first column it draws, which lies
            // left of the lid; as thick as 1.6 points rounded up, with a keyline's point above and below when black.
            int bottom = glyph.height() - 1;
            while (bottom > 0 && qAlpha(glyph.pixel(glyph.width() / 2, bottom)) == 0)
                --bottom;
            int left = 0;
            while (left < glyph.width() && qAlpha(glyph.pixel(left, bottom)) == 0)
                ++left;
            int hinge = bottom;
            while (hinge > 0 && qAlpha(glyph.pixel(left, hinge - 1)) == 255)
                --hinge;
            EXPECT_EQ(bottom + 1 - hinge,
                      static_cast<int>(std::ceil(1.6 * ratio)) + (state == State::off ? 0 : 2 * keyline));
            for (int y = hinge; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x) {
                    const int alpha = qAlpha(glyph.pixel(x, y));
                    EXPECT_TRUE(alpha == 0 || alpha == 255) << x << "," << y << ": " << alpha;
                }
        }
}

// What tells the states apart stands out from a light and from a dark tray by 3 to 1: the lid of watching (and of
// off, where it follows the real lid), in its colour, and the base of watching, in its colour or its keyline, where
// off's is grey; holding's lid stands out from watching's by as much.
TEST(TrayGlyph, WhatTellsTheStatesApartStandsOutFromALightAndADarkTray)
{
    for (const double ratio : ratios)
        for (const QColor& tray : {lightTray, darkTray}) {
            SCOPED_TRACE(std::to_string(ratio) + " " + tray.name().toStdString());
            const QImage off = onTray(State::off, std::nullopt, ratio, tray);
            const QImage watching = onTray(State::watching, std::nullopt, ratio, tray);
            const QImage holding = onTray(State::holding, std::nullopt, ratio, tray);
            const std::string name = "menubar/tray-glyph-" + tray.name().mid(1).toStdString() + "-"
                + std::to_string(static_cast<int>(ratio * 10));
            testing::keepArtifact(off, name + "-off");
            testing::keepArtifact(watching, name + "-watching");
            testing::keepArtifact(holding, name + "-holding");

            const QImage lidClosed = onTray(State::watching, 0.0, ratio, tray);
            const QColor lid = testing::Contrast::addedInk(watching, lidClosed);
            EXPECT_GE(testing::Contrast::ratio(lid, tray), 3) << lid.name().toStdString();
            EXPECT_EQ(testing::Contrast::addedInk(onTray(State::off, 60.0, ratio, tray), off), lid);
            const QImage holdingClosed = onTray(State::holding, 0.0, ratio, tray);
            EXPECT_GE(testing::Contrast::ratio(testing::Contrast::addedInk(holding, holdingClosed), lid), 3);
            EXPECT_GE(testing::Contrast::read(difference(lidClosed, off, tray), off.rect()).ratio, 3);
        }
}

} // namespace
} // namespace quorvello
