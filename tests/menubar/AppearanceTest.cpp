#include "menubar/Appearance.h"

#include "menubar/Tone.h"
#include "support/Contrast.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

int windowLightness()
{
    return QApplication::palette().color(QPalette::Window).lightness();
}

TEST(Appearance, DarkAndLightPalettesAndTheDesktopsBack)
{
    // A desktop's own colours, which Qt's are not.
    QPalette desktop = QApplication::palette();
    desktop.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    QApplication::setPalette(desktop);
    Appearance::apply(AppearanceChoice::dark);
    EXPECT_LT(windowLightness(), 100);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);
    Appearance::apply(AppearanceChoice::light);
    EXPECT_GT(windowLightness(), 200);
    Appearance::apply(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette(), desktop);
}

// Qt's own palette, which a desktop that gives none leaves (its accent does not carry white text): the system look
// is the app's light one, the desktop stating no preference here.
TEST(Appearance, WithoutADesktopPaletteTheSystemLookIsTheAppsOwn)
{
    Appearance::apply(AppearanceChoice::light);
    const QPalette light = QApplication::palette();
    Appearance::apply(AppearanceChoice::dark);
    Appearance::apply(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette(), light);
}

// Text, the accent as text and the text on the accent stand out by 4.5 to 1 in both looks; the faces that the style
// raises under text stay on the window's side of it (a dark look's were once derived light from its text colour).
TEST(Appearance, EachLooksTextStandsOutFromWhatItIsDrawnOn)
{
    for (const AppearanceChoice look : {AppearanceChoice::light, AppearanceChoice::dark}) {
        Appearance::apply(look);
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        const auto against = [&](QPalette::ColorRole role, const QColor& ground) {
            return testing::Contrast::ratio(palette.color(role), ground);
        };
        SCOPED_TRACE(look == AppearanceChoice::light ? "light" : "dark");
        EXPECT_GE(against(QPalette::WindowText, window), 4.5);
        EXPECT_GE(against(QPalette::Text, palette.color(QPalette::Base)), 4.5);
        EXPECT_GE(against(QPalette::PlaceholderText, palette.color(QPalette::Base)), 4.5);
        EXPECT_GE(against(QPalette::Highlight, window), 4.5);
        EXPECT_GE(against(QPalette::HighlightedText, palette.color(QPalette::Highlight)), 4.5);
        for (const Tone tone : {Tone::secondary, Tone::accent, Tone::orange, Tone::red}) {
            QColor ink = Tones::color(tone, palette);
            const double alpha = ink.alphaF();
            ink = QColor::fromRgbF(static_cast<float>(alpha * ink.redF() + (1 - alpha) * window.redF()),
                                   static_cast<float>(alpha * ink.greenF() + (1 - alpha) * window.greenF()),
                                   static_cast<float>(alpha * ink.blueF() + (1 - alpha) * window.blueF()));
            EXPECT_GE(testing::Contrast::ratio(ink, window), 4.5) << static_cast<int>(tone);
        }
        for (const auto face : {QPalette::Button, QPalette::Light, QPalette::Midlight})
            EXPECT_GE(against(QPalette::ButtonText, palette.color(face)), 4.5) << face;
    }
}

} // namespace
} // namespace quorvello
