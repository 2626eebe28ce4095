#include "menubar/Appearance.h"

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
    const QPalette desktop = QApplication::palette();
    Appearance::apply(AppearanceChoice::dark);
    EXPECT_LT(windowLightness(), 100);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);
    Appearance::apply(AppearanceChoice::light);
    EXPECT_GT(windowLightness(), 200);
    Appearance::apply(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette(), desktop);
}

} // namespace
} // namespace quorvello
