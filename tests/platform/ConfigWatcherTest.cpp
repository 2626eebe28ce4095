#include "platform/ConfigWatcher.h"

#include "core/Files.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/Config.h"
#include "platform/StateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readText;
using testing::TempHome;
using testing::writeText;

// Rewrites the file in place, keeping its file number.
void rewriteInPlace(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::trunc) << text;
}

class ConfigWatcherTest : public ::testing::Test {
protected:
    // Handles every change already made, and what the watcher does at once in turn: the kernel queues its notices
    // before the call that made it returns, and a watcher that has none looks at the file.
    int callsAfterChanges()
    {
        loop.advance(Duration::zero());
        return calls;
    }

    TempHome home;
    VirtualLoop loop;
    int calls = 0;
    ConfigWatcher watcher{loop, [this] { ++calls; }};
};

TEST_F(ConfigWatcherTest, CallsBackWhenConfigJsonChangesAndForNothingElse)
{
    writeText(Config::file(), R"({"mode": "auto"})");
    watcher.start();
    EXPECT_EQ(callsAfterChanges(), 0);

    StateFiles::touch(StateFiles::file("alive"));
    StateFiles::writeAtomically("{}", StateFiles::file("runtime.json"));
    StateFiles::remove(StateFiles::file("runtime.json"));
    EXPECT_EQ(callsAfterChanges(), 0) << "other files";

    rewriteInPlace(Config::file(), R"({"mode": "off"})");
    EXPECT_EQ(callsAfterChanges(), 1) << "rewritten in place";

    // The same size: the modification time tells.
    rewriteInPlace(Config::file(), R"({"mode": "on!"})");
    const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Config::file().c_str(), later, 0), 0);
    EXPECT_EQ(callsAfterChanges(), 2) << "rewritten with the same size";

    ASSERT_TRUE(StateFiles::writeAtomically(R"({"mode": "on"})", Config::file()));
    EXPECT_EQ(callsAfterChanges(), 3) << "replaced by a rename";

    StateFiles::remove(Config::file());
    EXPECT_EQ(callsAfterChanges(), 4) << "deleted";
    StateFiles::remove(Config::file());
    StateFiles::touch(StateFiles::file("alive"));
    EXPECT_EQ(callsAfterChanges(), 4) << "still missing";

    writeText(Config::file(), "{}");
    EXPECT_EQ(callsAfterChanges(), 5) << "back again";
}

// config.json a link to the person's file in a folder of dotfiles: that file's edits call back, and so they do again
// once the folder is removed and made again, as a checkout cloned again.
TEST_F(ConfigWatcherTest, FollowsALinkedFileWhoseFolderIsRemovedAndMadeAgain)
{
    const fs::path dotfiles = home.path() / "dotfiles" / "quorvello.json";
    writeText(dotfiles, "{}");
    fs::create_directories(StateFiles::dir());
    fs::create_symlink(dotfiles, Config::file());
    watcher.start();
    rewriteInPlace(dotfiles, R"({"mode": "on"})");
    EXPECT_EQ(callsAfterChanges(), 1) << "edited";

    fs::remove_all(dotfiles.parent_path());
    EXPECT_EQ(callsAfterChanges(), 2) << "its folder gone";
    writeText(dotfiles, R"({"mode": "off"})");
    EXPECT_EQ(callsAfterChanges(), 3) << "made again";
    rewriteInPlace(dotfiles, R"({"mode": "auto"})");
    EXPECT_EQ(callsAfterChanges(), 4) << "edited again";
}

TEST_F(ConfigWatcherTest, NothingArrivesAfterTheWatcherIsGone)
{
    auto gone = std::make_unique<ConfigWatcher>(loop, [this] { ++calls; });
    gone->start();
    gone.reset();
    writeText(Config::file(), "{}");
    EXPECT_EQ(callsAfterChanges(), 0);
}

class SetAsideTest : public ::testing::Test {
protected:
    TempHome home;
    VirtualLoop clock{fromUnixSeconds(1'700'000'000.6)};
    ScopedHost host{{.clock = &clock}};
};

TEST_F(SetAsideTest, ACopyIsMadeOncePerSecondAndNeverOverwritten)
{
    writeText(Config::file(), "[1]");
    ASSERT_EQ(Config::setAside("[1]"), "config.broken-1700000000.json");

    writeText(Config::file(), "[2]");
    EXPECT_FALSE(Config::setAside("[2]")) << "the name of this second is taken";
    EXPECT_EQ(readText(StateFiles::file("config.broken-1700000000.json")), "[1]");

    clock.advance(1s);
    EXPECT_EQ(Config::setAside("[2]"), "config.broken-1700000001.json");
    EXPECT_EQ(readText(StateFiles::file("config.broken-1700000001.json")), "[2]");
    // Nothing else was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(StateFiles::dir()), fs::directory_iterator()), 3);
}

} // namespace
} // namespace quorvello
