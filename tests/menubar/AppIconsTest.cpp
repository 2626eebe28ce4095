/*
 * Checks which icon a bundle gets: its own image where that can be read, and the generic one in
 * every other case tried. The icons are compared as drawn pixels.
 */
#include "menubar/AppIcons.h"

#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

QImage drawn(const QIcon& icon)
{
    // QIcon has no comparison of its own, so both sides are rendered at the same size and compared
    // as images.
    return icon.pixmap(22, 22).toImage();
}

TEST(AppIcons, ABundleShowsTheImageItNamesAndOtherwiseTheGenericIcon)
{
    testing::TempDir dir;
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const auto image = dir / "Editor.png";
    ASSERT_TRUE(red.save(QString::fromStdString(image.string())));
    const auto broken = dir / "Broken.png";
    testing::writeText(broken, "no image");

    const QIcon generic = AppIcons::generic();
    ASSERT_FALSE(generic.isNull());
    const QIcon own = AppIcons::bundle(image.string());
    // The middle pixel is enough, as the source image is red all over.
    EXPECT_EQ(drawn(own).pixelColor(11, 11), QColor(Qt::red)) << "the bundle's own image";
    EXPECT_EQ(drawn(AppIcons::bundle(broken.string())), drawn(generic)) << "a file that is no image";
    EXPECT_EQ(drawn(AppIcons::bundle((dir / "Gone.png").string())), drawn(generic)) << "a file that is missing";
    EXPECT_EQ(drawn(AppIcons::bundle(std::nullopt)), drawn(generic)) << "a bundle that names none";
}

} // namespace
} // namespace quorvello
