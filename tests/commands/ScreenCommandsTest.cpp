// The snapshot and island commands on virtual time, against recording controls: where the picture goes and under
// which names, the page it shows, and what the island is given.
#include "commands/CommandCenterTest.h"

#include "platform/StateFiles.h"
#include "support/TempDir.h"

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects the replies of commands given to the center. The loop and the recording controls come
// from the base, so a test decides when the delayed picture is due and can count what was shown.
struct ScreenCommandsTest : testing::CommandCenterTest {
    std::vector<Json> replies;

    void handle(const std::string& cmd, const Json& args)
    {
        // Replies are appended to the fixture, so they can arrive during the call, as a refusal
        // does, or later from the loop.
        center->handle(cmd, args, [this](const Json& reply) { replies.push_back(reply); });
    }
    // The snapshot's replies, the picture taken 1.6 s after the request and not before.
    std::vector<Json> snapshot(const Json& args)
    {
        replies.clear();
        handle("snapshot", args);
        // Stops one millisecond short of the 1.6 s to prove that nothing comes early; the next
        // step of 1 ms must bring the reply.
        loop.advance(1599ms);
        EXPECT_TRUE(replies.empty()) << args.dump();
        loop.advance(1ms);
        return replies;
    }
    // Absolute, because the reply names the file by its full path even if the state folder is
    // given as a relative one.
    static fs::path stateFile(const std::string& name) { return fs::absolute(StateFiles::dir() / name); }
    Json written(const std::string& name) const { return success({{"path", stateFile(name).string()}}); }
};

TEST_F(ScreenCommandsTest, TheSnapshotGoesIntoTheStateFolderUnderTheLastComponentOfItsPath)
{
    // Only the last component counts and its case is kept: "../up/Shot.Png" becomes "Shot.Png",
    // and the slash at the end of "panel.png/" is ignored. A missing, empty or non-text path falls
    // back to snapshot.png.
    const std::pair<Json, std::string> cases[] = {
        {{{"path", "/tmp/elsewhere/x.PNG"}}, "x.PNG"},
        {{{"path", "../up/Shot.Png"}}, "Shot.Png"},
        {{{"path", "panel.png/"}}, "panel.png"},
        {Json::object(), "snapshot.png"},
        {{{"path", ""}}, "snapshot.png"},
        {{{"path", 12}}, "snapshot.png"},   // no text
    };
    for (const auto& [args, name] : cases) {
        EXPECT_EQ(snapshot(args), std::vector{written(name)}) << args.dump();
        EXPECT_EQ(testing::readText(stateFile(name)), *controls.picture) << args.dump();
    }
    EXPECT_FALSE(fs::exists("/tmp/elsewhere/x.PNG"));
}

TEST_F(ScreenCommandsTest, ANameThatIsNoPngOrCouldCutOrHideThePathIsRefusedAtOnce)
{
    // The explicit length of 6 keeps the NUL inside the string; without it the text would end at
    // "x". The two bytes \xc2\x85 are one control character, U+0085, which a check of single ASCII
    // bytes would miss.
    const std::string refused[] = {"a.txt", ".png", "/tmp/x.png.txt", ".hidden.png",
                                   "pic", "x.pn g", std::string("x\0.png", 6), "line\n.png",
                                   "bell\x07.png", "del\x7f.png", "c1\xc2\x85.png"};
    for (const std::string& path : refused) {
        replies.clear();
        // Calls handle() and not snapshot(), as the refusal must be there before the loop moves at
        // all.
        handle("snapshot", {{"path", path}});
        EXPECT_EQ(replies, std::vector{failure("snapshot name must end in .png")}) << ::testing::PrintToString(path);
    }
    EXPECT_EQ(controls.popovers + controls.settingsPages, 0) << "a refused snapshot shows nothing";
    // Goes past the 1.6 s after which a picture would have been taken, so a refused request that
    // still left a timer behind would show up here.
    loop.advance(2s);
    EXPECT_EQ(controls.pictures, 0);
}

TEST_F(ScreenCommandsTest, TheSettingsPageIsShownAgainBeforeItIsDrawnAnyOtherPageIsLeftAsItIs)
{
    snapshot({{"path", "s.png"}, {"where", "settings"}});
    EXPECT_EQ(controls.settingsPages, 2) << "shown at the request, and again before the picture";
    EXPECT_EQ(controls.popovers, 0);

    // The popover is shown (on the settings page), so the panel's snapshot takes it as it is.
    snapshot({{"path", "p.png"}, {"where", "apps"}});
    // One showing comes from the request itself; when the picture is due the popover is still
    // open, so it is not shown a second time.
    EXPECT_EQ(controls.popovers, 1);
    EXPECT_EQ(controls.settingsPages, 2);

    // Closed meanwhile, it is shown again.
    handle("snapshot", Json::object());
    controls.shown = false;
    loop.advance(1600ms);
    // The count goes from 1 to 2 at the request and to 3 before the picture, because the popover
    // was closed in between.
    EXPECT_EQ(controls.popovers, 3);
    EXPECT_EQ(controls.pictures, 3);
    EXPECT_TRUE(controls.shown) << "the popover stays open";
}

TEST_F(ScreenCommandsTest, ALinkPlantedUnderTheNameIsReplacedNeverFollowed)
{
    const testing::TempDir elsewhere("quorvello-elsewhere");
    const fs::path target = elsewhere / "precious";
    testing::writeText(target, "keep me");
    fs::create_symlink(target, stateFile("x.png"));

    EXPECT_EQ(snapshot({{"path", "x.png"}}), std::vector{written("x.png")});
    // The link itself has to be gone, not just its target untouched: the name must now belong to a
    // regular file holding the picture.
    EXPECT_FALSE(fs::is_symlink(stateFile("x.png")));
    EXPECT_EQ(testing::readText(stateFile("x.png")), *controls.picture);
    EXPECT_EQ(testing::readText(target), "keep me");
}

TEST_F(ScreenCommandsTest, APictureThatCannotBeHadOrWrittenFailsAndLeavesThePopoverOpen)
{
    controls.picture.reset();
    EXPECT_EQ(snapshot({{"path", "none.png"}}), std::vector{failure("snapshot failed")});
    EXPECT_FALSE(fs::exists(stateFile("none.png")));

    // There is a picture again, so this second failure can only come from writing it. A folder
    // with something in it stands under the name, and a file cannot take its place.
    controls.picture = "\x89PNG";
    fs::create_directories(stateFile("busy.png") / "inside");
    EXPECT_EQ(snapshot({{"path", "busy.png"}}), std::vector{failure("snapshot failed")});
    EXPECT_TRUE(fs::is_directory(stateFile("busy.png") / "inside"));
    EXPECT_TRUE(controls.shown);
}

TEST_F(ScreenCommandsTest, TheSnapshotsReplyIsDroppedOnceTheCenterIsGone)
{
    handle("snapshot", Json::object());
    // The timer of the snapshot is still pending here. It must not reach into the destroyed
    // center, so neither a picture nor a reply may follow.
    center.reset();
    loop.advance(2s);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(controls.pictures, 0);
}

TEST_F(ScreenCommandsTest, TheIslandShowsTheTextsOnOneLineCutToTheirLengths)
{
    controls.notchIsland.on = true;
    const std::string thumbs = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";   // one character of two code points
    struct Case {
        Json args;
        std::string title;
        std::string subtitle;
    };
    // Titles are cut to 40 characters and subtitles to 80, counted as a reader sees them: 39
    // letters and the two-code-point thumb make 40, so only the "x" is dropped. Line breaks become
    // spaces. An empty subtitle stays empty, while a missing or non-text one gives way to the
    // engine's status line.
    const Case cases[] = {
        {{{"title", "Build\ndone"}, {"subtitle", "all\ntests\npassed"}}, "Build done", "all tests passed"},
        {{{"title", std::string(60, 't')}, {"subtitle", std::string(100, 's')}},
         std::string(40, 't'),
         std::string(80, 's')},
        {{{"title", std::string(39, 't') + thumbs + "x"}, {"subtitle", ""}}, std::string(39, 't') + thumbs, ""},
        {Json::object(), "Quorvello", engine->statusLine()},
        {{{"title", 7}, {"subtitle", false}}, "Quorvello", engine->statusLine()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(succeeds("island", c.args));
        const IslandModel& shown = controls.notchIsland.shown;
        EXPECT_EQ(shown.title.get(), c.title) << c.args.dump();
        EXPECT_EQ(shown.subtitle.get(), c.subtitle) << c.args.dump();
    }
    EXPECT_EQ(controls.notchIsland.opens, 5);
    // One collapse is asked for per command, each 3.6 s after its opening.
    EXPECT_EQ(controls.notchIsland.collapses, std::vector<Duration>(5, 3600ms));
}

TEST_F(ScreenCommandsTest, TheIslandGlowsWhileTheMacIsHeldHidesItsButtonsAndToldOnlyOfRealChanges)
{
    RecordingIsland& island = controls.notchIsland;
    island.on = true;
    // Set beforehand so that hiding the buttons is a change the test can see.
    island.shown.showControls = true;
    engine->holding = true;
    int told = 0;
    const Subscription subscription = island.shown.subscribe([&] { ++told; });
    loop.runReady();
    // Whatever was told on subscribing or by the setup above is thrown away; only changes made by
    // the command count from here on.
    told = 0;

    const Json args = {{"title", "Done"}, {"subtitle", "Tests passed"}};
    EXPECT_TRUE(succeeds("island", args));
    EXPECT_TRUE(island.shown.glow.get());
    EXPECT_FALSE(island.shown.showControls.get());
    loop.runReady();
    // Title, subtitle, glow and buttons all changed, yet the subscriber hears of them once, when
    // the loop runs.
    EXPECT_EQ(told, 1);

    EXPECT_TRUE(succeeds("island", args));
    loop.runReady();
    EXPECT_EQ(told, 1) << "nothing changed, nothing told";
    EXPECT_EQ(island.opens, 2) << "opened again all the same";
}

TEST_F(ScreenCommandsTest, TheIslandSwitchedOffSucceedsAndShowsNothing)
{
    // The island's switch is left as the fixture has it, which is off. The command still reports
    // success, so a caller cannot tell from the reply that nothing was shown.
    EXPECT_TRUE(succeeds("island", {{"title", "Done"}}));
    const RecordingIsland& island = controls.notchIsland;
    EXPECT_EQ(island.shown.title.get(), "");
    EXPECT_EQ(island.opens, 0);
    EXPECT_TRUE(island.collapses.empty());
}

} // namespace
} // namespace quorvello
