#include "menubar/MenuGlyph.h"

#include "support/Artifacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace quorvello {
namespace {

using State = MenuGlyph::State;

constexpr double scale = 2;

// The alpha of the pixel holding a point of the icon, given in points from the bottom left with y upwards.
int alphaAt(const QImage& image, double x, double y)
{
    return qAlpha(image.pixel(static_cast<int>(x * scale), static_cast<int>((12 - y) * scale)));
}

// The alpha of the pixel holding the point `radius` points from the hinge, `degrees` above the base.
int alphaOnRay(const QImage& image, double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return alphaAt(image, 1.5 + radius * std::cos(radians), 3.1 + radius * std::sin(radians));
}

int byte(double alpha)
{
    return static_cast<int>(std::lround(alpha * 255));
}

// At 2x the base's top edge runs through pixel row 17; the rows above it hold nothing but the lid.
constexpr int edgeRow = 17;

bool nothingAboveTheBase(const QImage& image)
{
    for (int y = 0; y < edgeRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// How much darker the base's edge row is under the lid's far end than at the hinge: a lid opened by a degree or
// so lies inside that row.
int riseTowardsTheLidsEnd(const QImage& image)
{
    return qAlpha(image.pixel(31, edgeRow)) - qAlpha(image.pixel(4, edgeRow));
}

TEST(MenuGlyph, DrawsTheLidAndTheBaseForEachStateAndLidAngle)
{
    struct Case {
        const char* name;
        State state;
        std::optional<double> lidAngle;
        std::optional<double> wedge; // degrees, nothing for no lid
        double wedgeAlpha;
        double baseAlpha;
    };
    const Case cases[] = {
        {"off", State::off, std::nullopt, std::nullopt, 0, 0.55},
        {"watching", State::watching, std::nullopt, 35, 0.28, 1.0},
        {"holding", State::holding, std::nullopt, 35, 0.5, 1.0},
        {"holding-lid-closed", State::holding, 0.0, std::nullopt, 0, 1.0},
        {"holding-lid-3.4", State::holding, 3.4, std::nullopt, 0, 1.0},
        {"off-lid-3.5", State::off, 3.5, 3.5 / 120 * 35, 0.28, 0.55},
        {"holding-lid-3.5", State::holding, 3.5, 3.5 / 120 * 35, 0.5, 1.0},
        {"off-lid-60", State::off, 60.0, 17.5, 0.28, 0.55},
        {"watching-lid-150", State::watching, 150.0, 35, 0.28, 1.0},
        {"watching-lid-negative", State::watching, -3.0, std::nullopt, 0, 1.0},
        {"watching-lid-unknown", State::watching, NAN, 35, 0.28, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = MenuGlyph::image(c.state, c.lidAngle, scale);
        EXPECT_TRUE(testing::keepArtifact(image, std::string("menubar/glyph-") + c.name));
        ASSERT_EQ(image.size(), QSize(36, 24));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(18, 12));

        EXPECT_NEAR(alphaAt(image, 9, 2.3), byte(c.baseAlpha), 1);
        if (!c.wedge) {
            EXPECT_TRUE(nothingAboveTheBase(image));
            EXPECT_NEAR(riseTowardsTheLidsEnd(image), 0, 1);
        } else if (*c.wedge < 10) {
            EXPECT_TRUE(nothingAboveTheBase(image));
            EXPECT_GE(riseTowardsTheLidsEnd(image), 10);
        } else {
            EXPECT_NEAR(alphaOnRay(image, 8, *c.wedge / 2), byte(c.wedgeAlpha), 1);
            EXPECT_NEAR(alphaOnRay(image, 13, *c.wedge - 5), byte(c.wedgeAlpha), 1);
            EXPECT_EQ(alphaOnRay(image, 13, *c.wedge + 5), 0);
            EXPECT_EQ(alphaOnRay(image, 16, *c.wedge / 2), 0); // beyond the lid's radius
        }
    }
}

TEST(MenuGlyph, IsDrawnForTheScreensPixelRatio)
{
    for (const double ratio : {1.0, 1.5, 3.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = MenuGlyph::image(State::holding, std::nullopt, ratio);
        EXPECT_EQ(image.size(), QSize(static_cast<int>(std::ceil(18 * ratio)), static_cast<int>(std::ceil(12 * ratio))));
        EXPECT_EQ(image.devicePixelRatio(), ratio);
        // The middle of the base is solid at any scale.
        EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(9 * ratio), static_cast<int>((12 - 2.3) * ratio))), 255);
    }
    EXPECT_EQ(MenuGlyph::image(State::off, std::nullopt, 0).devicePixelRatio(), 1);
}

} // namespace
} // namespace quorvello
