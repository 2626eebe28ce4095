#include "menubar/AppUsageIcon.h"

#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

QIcon iconOf(const std::string& id)
{
    AppUsage app;
    app.id = id;
    return AppUsageIcon::icon(app);
}

QImage drawn(const QIcon& icon)
{
    return icon.pixmap(22, 22).toImage();
}

TEST(AppUsageIcon, ABundleShowsItsFolderAndEverythingElseTheExecutableIcon)
{
    testing::TempDir dir;
    const auto bundle = dir / "Editor.app";
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");

    const QIcon generic = iconOf("node");
    const QIcon app = iconOf(bundle.string());
    const QIcon gone = iconOf((dir / "Gone.app").string());
    ASSERT_FALSE(generic.isNull());
    ASSERT_FALSE(app.isNull());
    EXPECT_NE(drawn(app), drawn(generic)) << "a bundle that exists shows its own icon";
    EXPECT_EQ(drawn(gone), drawn(generic)) << "a bundle that is gone shows the executable icon";
}

} // namespace
} // namespace quorvello
