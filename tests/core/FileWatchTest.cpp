/*
 * Tests Inotify, which hands notices of file changes to its subscriptions, and FileWatch, which
 * looks at a file on such notices and polls while it can't have them. The Inotify tests read the
 * notices themselves or bring about a shortage with DescriptorsLeft. The FileWatch tests share a
 * fixture that runs the loop by hand and counts the looks. Where the user has no inotify instance
 * left the tests are skipped, as they need one to start from.
 */
#include "core/FileWatch.h"

#include "core/Inotify.h"
#include "core/VirtualLoop.h"
#include "support/DescriptorsLeft.h"
#include "support/InotifyShortage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeText;
using namespace std::chrono_literals;

constexpr const char* noInstance = "the user has no inotify instance left";

TEST(Inotify, OneInstanceServesEveryFileAndHandsEachOnlyItsOwnNotices)
{
    if (!testing::inotifyInstanceLeft())
        GTEST_SKIP() << noInstance;
    TempDir dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    // Counted before the Inotify below comes into use, as the process may hold other instances;
    // only the difference is compared.
    const int before = testing::inotifyInstancesOf(::getpid());
    Inotify notices;
    // Which files were told of a change: a change may bring several notices.
    std::vector<int> heard(3, 0);
    const fs::path files[] = {dir / "one" / "a", dir / "one" / "b", dir / "two" / "c"};
    std::vector<Inotify::Subscription> subscriptions;
    // The index goes in by copy, because the callback runs after the loop has ended; the vector
    // goes in by reference, so each callback marks its own slot.
    for (int i = 0; i < 3; ++i)
        subscriptions.push_back(notices.subscribe(files[i], [&heard, i] { heard[i] = 1; }));
    for (const auto& subscription : subscriptions)
        ASSERT_TRUE(subscription.active()) << subscription.error();
    EXPECT_EQ(testing::inotifyInstancesOf(::getpid()), before + 1);

    // The change is made in this same thread, so its notices are already queued when readNotices()
    // runs and no waiting is needed.
    const auto after = [&](auto change) {
        heard.assign(3, 0);
        change();
        notices.readNotices();
        return heard;
    };
    EXPECT_EQ(after([&] { writeText(files[0], "x"); }), (std::vector{1, 0, 0})) << "written";
    // The text is written under b.new, which has no subscription. Only the rename brings it to the
    // name b, so the 1 must come from there.
    EXPECT_EQ(after([&] {
                  writeText(dir / "one" / "b.new", "y");
                  fs::rename(dir / "one" / "b.new", files[1]);
              }),
              (std::vector{0, 1, 0}))
        << "replaced by a rename";
    EXPECT_EQ(after([&] { writeText(dir / "one" / "other", "z"); }), (std::vector{0, 0, 0})) << "another file";

    // Files a and b lie in the same folder. Ending the subscription of a must silence a alone:
    // both files are removed next, and only b is told.
    subscriptions[0].end();
    EXPECT_EQ(after([&] {
                  fs::remove(files[0]);
                  fs::remove(files[1]);
              }),
              (std::vector{0, 1, 0}))
        << "the folder's watch stays for the other file";

    // The file c was never made, so what its subscription hears of is the folder going. It is over
    // after that: a write under the folder's new name isn't told.
    EXPECT_EQ(after([&] { fs::rename(dir / "two", dir / "moved"); }), (std::vector{0, 0, 1})) << "folder moved away";
    EXPECT_FALSE(subscriptions[2].active());
    EXPECT_EQ(after([&] { writeText(dir / "moved" / "c", "w"); }), (std::vector{0, 0, 0}));
    EXPECT_EQ(after([&] { fs::remove_all(dir / "one"); }), (std::vector{0, 1, 0})) << "folder removed";
    EXPECT_FALSE(subscriptions[1].active());
    // An error instead of a wait: with the folder gone, the subscription comes back inactive with
    // ENOENT.
    EXPECT_EQ(notices.subscribe(files[0], [] {}).error(), ENOENT);
    EXPECT_EQ(testing::inotifyInstancesOf(::getpid()), before + 1);
}

TEST(Inotify, AShortageIsReportedOnceAndTheInstanceIsTriedForAgain)
{
    if (!testing::inotifyInstanceLeft())
        GTEST_SKIP() << noInstance;
    TempDir dir;
    const fs::path file = dir / "file";
    std::vector<int> reported;
    Inotify notices;
    notices.onShortage([&](int error) { reported.push_back(error); });
    {
        const testing::DescriptorsLeft none(0);
        // An inotify instance takes a descriptor, so with none left making one fails with EMFILE.
        // Both subscriptions carry the error, but only the first is reported.
        EXPECT_EQ(notices.subscribe(file, [] {}).error(), EMFILE);
        EXPECT_EQ(notices.subscribe(file, [] {}).error(), EMFILE);
    }
    EXPECT_EQ(reported, std::vector{EMFILE});
    EXPECT_TRUE(notices.subscribe(file, [] {}).active());
    EXPECT_EQ(reported.size(), 1U);

    Inotify early;
    {
        const testing::DescriptorsLeft none(0);
        EXPECT_FALSE(early.subscribe(file, [] {}).active());
    }
    early.onShortage([&](int error) { reported.push_back(error); });
    // The first EMFILE came from notices, the second from early, whose failure happened before it
    // had a callback.
    EXPECT_EQ(reported, (std::vector{EMFILE, EMFILE})) << "a shortage before the report is told at once";
}

class FileWatchTest : public ::testing::Test {
protected:
    // A skip in SetUp() also keeps the body of the test from running.
    void SetUp() override
    {
        if (!testing::inotifyInstanceLeft())
            GTEST_SKIP() << noInstance;
    }
    std::unique_ptr<FileWatch> watch()
    {
        // The callback counts in the fixture through this, so a watch must not outlive the
        // fixture.
        return std::make_unique<FileWatch>(loop, file, 1s, [this] { ++looks; }, notices);
    }
    // The looks that the changes made so far brought: by their notices, or by a poll.
    int looksNow()
    {
        loop.runReady();
        return looks;
    }

    // The order counts: folder is built from dir and file from folder, and members are initialised
    // in the order they are declared.
    TempDir dir;
    fs::path folder = dir / "folder";
    fs::path file = folder / "config.json";
    VirtualLoop loop;
    Inotify notices;
    int looks = 0;
};

TEST_F(FileWatchTest, PollsWhileNoNoticeCanBeHadAndStopsOnceItHasOne)
{
    fs::create_directories(folder);
    std::unique_ptr<FileWatch> watching;
    {
        // The folder exists here, so the lack of descriptors alone forces the watch to poll.
        const testing::DescriptorsLeft none(0);
        watching = watch();
        EXPECT_TRUE(watching->polling());
        EXPECT_EQ(looksNow(), 1);
        EXPECT_EQ(looksNow(), 2) << "a look at every poll";
    }
    writeText(file, "{}");
    EXPECT_EQ(looksNow(), 3) << "the poll that found notices looks once more";
    EXPECT_FALSE(watching->polling());
    EXPECT_EQ(looksNow(), 3) << "no more polling";
    writeText(file, "{\"a\": 1}");
    EXPECT_EQ(looksNow(), 4) << "a notice";

    watching.reset();
    // A change after the reset would raise the count to 5 if a poll or a subscription had been
    // left behind.
    writeText(file, "{}");
    EXPECT_EQ(looksNow(), 4) << "nothing once the watch is gone";
}

TEST_F(FileWatchTest, AMissingFolderIsPolledUntilItIsThere)
{
    auto watching = watch();
    EXPECT_TRUE(watching->polling());
    EXPECT_EQ(looksNow(), 1);
    // The folder comes into being along with the file, so one poll finds both and the watch goes
    // over to notices.
    writeText(file, "{}");
    EXPECT_EQ(looksNow(), 2);
    EXPECT_FALSE(watching->polling());

    // Losing the folder ends the subscription, so the watch must go back to polling or it would
    // miss the folder's return.
    fs::remove_all(folder);
    EXPECT_EQ(looksNow(), 3) << "the folder going is a change";
    EXPECT_TRUE(watching->polling());
    writeText(file, "{}");
    EXPECT_EQ(looksNow(), 4);
    EXPECT_FALSE(watching->polling());
    fs::remove(file);
    EXPECT_EQ(looksNow(), 5);
}

} // namespace
} // namespace quorvello
