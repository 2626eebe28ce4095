#include "menubar/QuorvelloMark.h"

#include "menubar/Brand.h"
#include "support/Artifacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace quorvello {
namespace {

// Width over height of the mark.
constexpr double aspectRatio = 1.550375559784298;

QImage rendered(QuorvelloMark& mark, QSize size)
{
    mark.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The sum of a pixel column's alpha, in whole pixels: how tall what is drawn there is, weighted by its opacity.
double columnInk(const QImage& image, int x)
{
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        ink += qAlpha(image.pixel(x, y)) / 255.0;
    return ink;
}

QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

TEST(QuorvelloMark, DrawsTheBaseAndTheLidForEachWidthAndOpening)
{
    struct Case {
        const char* name;
        int width;
        double open;
        bool glow;
        double base;              // thickness in pixels
        std::optional<double> lid; // degrees, nothing for no lid
    };
    const Case cases[] = {
        {"14-wide", 14, -1, false, 1.5, std::nullopt},
        {"42-wide", 42, -1, false, 3, std::nullopt},
        {"open-0.01", 280, 0.01, false, 20, std::nullopt},
        {"open-0.02", 280, 0.02, false, 20, 0.7},
        {"open-0.5-glowing", 280, 0.5, true, 20, 17.5},
        {"open-1", 280, 1, false, 20, 35},
        {"open-2", 280, 2, false, 20, 35},
        {"open-nan", 280, NAN, false, 20, std::nullopt},
    };
    const QColor colour(200, 60, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvelloMark mark(c.open, c.glow, colour);
        // A square widget: the mark spans its width and sits in the middle of its height.
        const QImage image = rendered(mark, QSize(c.width, c.width));
        EXPECT_TRUE(testing::keepArtifact(image, std::string("menubar/mark-") + c.name));

        const double degrees = c.lid.value_or(0);
        const int x = static_cast<int>(0.8 * c.width * std::cos(radians(degrees)));
        const double ink = columnInk(image, x);
        if (!c.lid) {
            EXPECT_NEAR(ink, c.base, 0.05);
            continue;
        }
        const double lidOpacity = c.glow ? 0.85 : 0.38;
        const double lidHeight = (ink - c.base) / lidOpacity;
        EXPECT_NEAR(std::atan(lidHeight / (x + 0.5)) * 180 / std::numbers::pi, degrees, 0.1);

        // Just above the base line, inside the lid.
        const double baseLine = (c.width + c.width / aspectRatio) / 2 - c.base;
        const QColor lid = image.pixelColor(x, static_cast<int>(baseLine) - 1);
        const QColor expected = c.glow ? Brand::mint() : colour;
        EXPECT_NEAR(lid.red(), expected.red(), 3);
        EXPECT_NEAR(lid.green(), expected.green(), 3);
        EXPECT_NEAR(lid.blue(), expected.blue(), 3);
        EXPECT_NEAR(lid.alpha(), lidOpacity * 255, 1);
    }
}

TEST(QuorvelloMark, KeepsItsAspectRatioInTheMiddleOfAnyShape)
{
    QuorvelloMark mark(-1, false, Qt::black);
    EXPECT_EQ(mark.heightForWidth(155), 100);
    EXPECT_TRUE(mark.sizePolicy().hasHeightForWidth());

    // 300 x 100: the mark is 155.04 wide from x 72.48, its base 11.07 thick.
    const QImage wide = rendered(mark, QSize(300, 100));
    EXPECT_TRUE(testing::keepArtifact(wide, "menubar/mark-in-wide-widget"));
    EXPECT_EQ(inkBounds(wide), QRect(72, 88, 156, 12));

    // 100 x 300: the mark is 64.5 tall from y 117.75, its base 7.14 thick.
    const QImage tall = rendered(mark, QSize(100, 300));
    EXPECT_TRUE(testing::keepArtifact(tall, "menubar/mark-in-tall-widget"));
    EXPECT_EQ(inkBounds(tall), QRect(0, 175, 100, 8));
}

} // namespace
} // namespace quorvello
