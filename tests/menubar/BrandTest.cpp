/*
 * Paints Brand::gradient() over a 120 × 40 image, keeps the picture as an artifact and checks two
 * opposite corner pixels.
 */
#include "menubar/Brand.h"

#include "support/Artifacts.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

void expectColour(QRgb pixel, float red, float green, float blue)
{
    EXPECT_NEAR(qRed(pixel), red * 255, 2);
    EXPECT_NEAR(qGreen(pixel), green * 255, 2);
    EXPECT_NEAR(qBlue(pixel), blue * 255, 2);
}

TEST(Brand, GradientRunsFromMidAtTheBottomLeftToTheTopRightOfWhatItFills)
{
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, so painting is over before
    // the image is kept and read.
    QPainter(&image).fillRect(image.rect(), Brand::gradient());
    EXPECT_TRUE(testing::keepArtifact(image, "menubar/brand-gradient"));

    expectColour(image.pixel(0, 39), 0.078f, 0.424f, 0.251f);
    expectColour(image.pixel(119, 0), 0.12f, 0.6f, 0.38f);
}

} // namespace
} // namespace quorvello
