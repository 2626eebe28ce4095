// The snapshot and the power test's wait of the real app, installed and set up on an emulated machine of the test's
// own, without a display at twice the pixel ratio: the pictures are read by a PNG reader in Python.
#include "InstalledApp.h"

#include "platform/StateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::InstalledApp;
using testing::runProgram;

// The app's one screen, 1024 x 900 points at two pixels a point: the settings page is 620 points tall there, the
// panel as tall as its content.
constexpr int pixelRatio = 2;
constexpr int popoverWidth = 320;
constexpr int settingsHeight = 620;

class ScreenCommandsAgainstApp : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        setUpAndOnboard();
    }
    // What Python's PNG reader makes of the file.
    static Json pngFacts(const fs::path& file)
    {
        const auto read = runProgram({"/usr/bin/python3", std::string(QUORVELLO_E2E_DIR) + "/png_facts.py", file});
        EXPECT_EQ(read.status, 0) << read.err;
        return JsonText::parse(read.out).value_or(Json());
    }

    // Qt's offscreen platform, told its screen.
    const testing::TempDir folder{"quorvello-screen"};
    const fs::path screens = [this] {
        const fs::path file = folder / "screens.json";
        const Json screen = {{"name", "Built-in"}, {"x", 0},           {"y", 0},  {"width", 1024}, {"height", 900},
                             {"logicalDpi", 96},   {"logicalBaseDpi", 96}, {"dpr", pixelRatio}};
        testing::writeText(file, Json{{"screens", {screen}}}.dump());
        return file;
    }();
    testing::ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen:configfile=" + screens.string()};
};

TEST_F(ScreenCommandsAgainstApp, SnapshotsOfThePanelAndTheSettingsPageAndAPowerTestRefusedWithTheLidOpen)
{
    const auto app = startActive();

    const auto panel = quorvello({"snapshot", "/tmp/elsewhere/x.PNG"});
    const fs::path panelFile = StateFiles::dir() / "x.PNG";
    ASSERT_EQ(panel.status, 0) << panel.err;
    EXPECT_TRUE(panel.out.ends_with("\n" + panelFile.string() + "\n")) << "the status line, then the path: "
                                                                          << panel.out;
    const Json panelFacts = pngFacts(panelFile);
    EXPECT_EQ(panelFacts.value("width", 0), pixelRatio * popoverWidth) << panelFacts.dump();
    const int panelHeight = panelFacts.value("height", 0);
    EXPECT_EQ(panelHeight % pixelRatio, 0) << panelFacts.dump();
    EXPECT_GE(panelHeight, pixelRatio * 120) << panelFacts.dump();
    EXPECT_LT(panelHeight, pixelRatio * settingsHeight) << "the panel is shorter than the settings page";

    const auto settings = quorvello({"snapshot", "s.png", "settings"});
    ASSERT_EQ(settings.status, 0) << settings.err;
    EXPECT_EQ(pngFacts(StateFiles::dir() / "s.png"),
              (Json{{"width", pixelRatio * popoverWidth}, {"height", pixelRatio * settingsHeight}}));

    for (const std::string name : {".png", "a.txt"}) {
        const auto refused = quorvello({"snapshot", name});
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_EQ(refused.err, "quorvello: snapshot name must end in .png\n") << name;
        EXPECT_FALSE(fs::exists(StateFiles::dir() / name)) << name;
    }

    const auto test = quorvello({"power", "test"});
    EXPECT_EQ(test.status, 1);
    EXPECT_EQ(test.out, "");
    EXPECT_EQ(test.err, "quorvello: Close the lid first (with Quorvello keeping the Mac awake): the test measures "
                        "lid-closed savings\n");
}

} // namespace
} // namespace quorvello
