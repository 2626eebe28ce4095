/*
 * Draws the island view from a model into images and checks its outline and its pixels in the
 * closed and open looks. A test changes the model, calls draw, which turns the virtual loop and
 * settles the widgets before it grabs, and then reads the outline, so image and outline belong to
 * the same look. The scan in expectOutlineFilledBlack compares the two pixel by pixel, and single
 * samples stand for the colours of the buttons.
 */
#include "menubar/IslandView.h"

#include "core/VirtualLoop.h"
#include "menubar/Brand.h"
#include "menubar/IslandButton.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <QPainterPathStroker>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// Straight-line distance in 8-bit RGB, ignoring alpha; it serves to tell which of two colours a
// sample is nearer to.
double distance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// The island drawn from a model in each of its looks, at a pixel ratio of 1, without animations.
class IslandViewTest : public ::testing::Test {
protected:
    IslandViewTest() : model(loop), view(model)
    {
        // With animations on, a grab could catch the outline between two looks.
        view.setAnimated(false);
        model.title = "Build finished";
        model.subtitle = "Awake: claude";
        model.mode = Mode::on;
    }

    QImage draw(const std::string& artifact)
    {
        loop.advance(0s);
        testing::settle();
        QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        testing::keepArtifact(image, "menubar/" + artifact);
        return image;
    }

    // Every pixel well outside the outline is transparent and every one well inside the island and clear of its
    // content (the notch strip at the top and the side margins) is opaque black.
    void expectOutlineFilledBlack(const QImage& image, double contentTop)
    {
        // Being void, this helper may use ASSERT, but a failure there ends the helper alone and
        // the calling test runs on.
        const QPainterPath outline = view.outline();
        ASSERT_FALSE(outline.isEmpty());
        QPainterPathStroker stroker;
        // A stroke 3 wide reaches 1.5 to either side of the outline, so the skipped band takes in
        // the antialiased pixels that are neither clear nor solid.
        stroker.setWidth(3);
        const QPainterPath edge = stroker.createStroke(outline);
        const QRectF body = outline.boundingRect();
        int transparent = 0, black = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                if (edge.contains(centre))
                    continue;
                const QColor pixel = image.pixelColor(x, y);
                if (!outline.contains(centre)) {
                    ASSERT_EQ(pixel.alpha(), 0) << x << ", " << y;
                    ++transparent;
                } else if (y < contentTop || x < body.left() + 20 || x > body.right() - 20) {
                    ASSERT_EQ(pixel, QColor(Qt::black)) << x << ", " << y;
                    ++black;
                }
            }
        // Both counters must move, or an outline that left one of the two regions empty would pass
        // without a check.
        EXPECT_GT(transparent, 0);
        EXPECT_GT(black, 0);
    }

    // The order matters: the model is built on the loop and the view on the model, and destruction
    // runs the other way round.
    VirtualLoop loop;
    IslandModel model;
    IslandView view;
};

TEST_F(IslandViewTest, ClosedItIsABlackNotchAndNothingElse)
{
    const QImage closed = draw("island-closed");
    ASSERT_EQ(closed.size(), QSize(400, 132));
    // The widget keeps its 400 by 132 size when closed; the 200 wide notch sits centred in it, at
    // (400 - 200) / 2 = 100.
    EXPECT_EQ(view.outline().boundingRect(), QRectF(100, 0, 200, 32));
    expectOutlineFilledBlack(closed, 32);

    model.hasNotch = false;
    draw("island-closed-no-notch");
    EXPECT_TRUE(view.outline().isEmpty()) << "without a notch the closed island is invisible";
}

TEST_F(IslandViewTest, OpenItIs88TallWithoutButtonsAnd132WithThem)
{
    model.open = true;
    const QImage open = draw("island-open");
    EXPECT_EQ(view.outline().boundingRect(), QRectF(0, 0, 400, 88));
    expectOutlineFilledBlack(open, 32);

    model.showControls = true;
    const QImage buttons = draw("island-open-buttons");
    EXPECT_EQ(view.outline().boundingRect(), QRectF(0, 0, 400, 132));
    expectOutlineFilledBlack(buttons, 32);

    const IslandButton& always = *testing::named<IslandButton>(view, "Always");
    const IslandButton& off = *testing::named<IslandButton>(view, "Off");
    ASSERT_TRUE(always.isVisibleTo(&view));
    const QRect selected(always.mapTo(&view, QPoint()), always.size());
    // Both samples lie on the button's middle row, 3 pixels in from its ends.
    const int middle = selected.center().y();
    const QColor start = buttons.pixelColor(selected.left() + 3, middle);
    const QColor end = buttons.pixelColor(selected.right() - 3, middle);
    const QColor light = Brand::gradient().stops().back().second;
    EXPECT_LT(distance(start, Brand::mid()), distance(start, light)) << "the gradient's start at the leading end";
    EXPECT_LT(distance(end, light), distance(end, Brand::mid())) << "its end at the trailing end";
    const QRect other(off.mapTo(&view, QPoint()), off.size());
    const QColor faint = buttons.pixelColor(other.left() + 3, other.center().y());
    // 0.14 * 255 is 35.7, so red values from 34 to 37 pass.
    EXPECT_NEAR(faint.red(), 0.14 * 255, 2) << "white at 0.14 over black";
    EXPECT_EQ(faint.red(), faint.blue());
}

} // namespace
} // namespace quorvello
