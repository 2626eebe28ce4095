// The running app and its state folder when something else got there first: files that are no files, links
// planted in it, loose modes, a full disk.
#include "InstalledApp.h"

#include "core/IsoTime.h"
#include "core/UniqueFd.h"
#include "platform/Config.h"
#include "platform/Heartbeat.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"
#include "support/Eventually.h"
#include "support/Prelude.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace quorvello {
namespace {

using namespace testing::prelude;

mode_t modeOf(const fs::path& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Every file and folder below `folder` that others than its owner may read.
std::vector<fs::path> readableByOthers(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink() && (modeOf(entry.path()) & (S_IRGRP | S_IROTH)) != 0)
            found.push_back(entry.path());
    return found;
}

std::set<std::string> brokenRuntimes()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
        if (entry.path().filename().string().starts_with("runtime.broken-"))
            names.insert(entry.path().filename().string());
    return names;
}

class StateFolder : public ::testing::Test, protected InstalledApp {
protected:
    Json status() const { return JsonText::parse(cli({"status", "--json"}).out).value_or(Json()); }
};

TEST_F(StateFolder, StateFilesThatAreNoRegularFilesOrAreHugeNeitherHangNorAbortTheStart)
{
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> kinds = {
        {"a named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"a sparse file of 4 GB",
         [](const fs::path& file) {
             writeText(file, "{");
             fs::resize_file(file, 4ull << 30);
         }},
    };
    for (const auto& [kind, plant] : kinds) {
        SCOPED_TRACE(kind);
        for (const char* name : {"config.json", "runtime.json", "touched.json", "stats.json"})
            plant(StateFiles::file(name));
        fs::create_directories(UserDefaults::file().parent_path());
        plant(UserDefaults::file());
        const auto app = startActive();
        EXPECT_EQ(status()["ok"], true);
        EXPECT_EQ(brokenRuntimes().size(), 1u) << "runtime.json set aside";
        EXPECT_FALSE(fs::exists(StateFiles::file("runtime.json")));
        EXPECT_TRUE(fs::exists(fs::symlink_status(StateFiles::file("touched.json")))) << "the journal is kept";
        EXPECT_EQ(cli({"watchdog"}).out, "alive\n");

        app->kill();
        for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
            fs::remove_all(entry.path());
        fs::remove(UserDefaults::file());
    }
}

TEST_F(StateFolder, PlantedLinksAreNotFollowedAndEverythingIsPrivateAtUmaskZero)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    ::umask(0);
    setUp();
    TempDir outside;
    const fs::path folder = StateFiles::dir();
    fs::permissions(folder, fs::perms::all);
    fs::create_symlink(outside / "app.lock", StateFiles::file("app.lock"));
    writeText(outside / "target", "someone's file");
    const auto untouched = fs::last_write_time(outside / "target") - 1h;
    fs::last_write_time(outside / "target", untouched);
    fs::create_symlink(outside / "target", SleepSwitch::holdMarker());
    fs::create_directory(outside / "replies");
    fs::create_symlink(outside / "replies", folder / "replies");
    // Another user's link at config.json, to a file of the person's.
    const fs::path persons = home.path() / "dotfiles" / "quorvello.json";
    writeText(persons, R"({"mode": "on"})", fs::perms(0644));
    fs::last_write_time(persons, untouched);
    fs::create_symlink(persons, Config::file());
    ASSERT_EQ(::lchown(Config::file().c_str(), 65534, 65534), 0);

    const auto app = startActive();
    ASSERT_EQ(cli({"hold", "--reason", "Build"}).status, 0);
    ASSERT_EQ(status()["keeping_awake"], true);
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    EXPECT_EQ(readableByOthers(StateFiles::dir()), std::vector<fs::path>{});
    EXPECT_EQ(readableByOthers(UserDefaults::file().parent_path()), std::vector<fs::path>{});

    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "app.lock")));
    EXPECT_EQ(readText(outside / "target"), "someone's file");
    EXPECT_EQ(fs::last_write_time(outside / "target"), untouched);
    EXPECT_TRUE(fs::is_empty(outside / "replies"));
    ASSERT_EQ(cli({"set", "quiet_minutes", "12"}).status, 0);
    EXPECT_EQ(readText(persons), R"({"mode": "on"})") << "what another's link names is left as it was";
    EXPECT_EQ(fs::last_write_time(persons), untouched);
    EXPECT_EQ(modeOf(persons) & 07777, 0644u);
    EXPECT_EQ(setting("mode"), "auto") << "nor read";
    EXPECT_EQ(setting("quiet_minutes"), 12);
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const mode_t mode = modeOf(entry.path());
        SCOPED_TRACE(entry.path());
        EXPECT_FALSE(S_ISLNK(mode));
        EXPECT_FALSE(entry.path().filename().string().starts_with("config.broken-")) << "nothing it names kept";
        if (S_ISDIR(mode))
            EXPECT_EQ(mode & 07777, 0700u);
        else
            EXPECT_EQ(mode & 07777, entry.path().filename() == "watchdog.sh" ? 0700u : 0600u);
    }
}

// A run at umask 000: the setup, the app keeping the Mac awake, a setting changed, every agent connected, the power
// it learned kept in the user defaults at its quit. Nothing that the app and its command-line tool made in HOME, folder or file,
// may be written by another user, nor any folder that the setup's root commands made in the system's folders.
TEST_F(StateFolder, NothingItMakesInHomeIsWritableByOthersAtUmaskZero)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    ::umask(0);
    std::set<fs::path> systemFolders;
    for (const auto& entry : fs::recursive_directory_iterator(machine.root()))
        if (entry.is_directory() && !entry.is_symlink())
            systemFolders.insert(entry.path());
    // A Mac without them: the setup makes them.
    for (const char* folder : {"/usr/local/bin", "/private/etc/sudoers.d"}) {
        fs::remove_all(machine.path(folder));
        systemFolders.erase(machine.path(folder));
    }
    setUp();
    std::set<fs::path> madeBySetup;
    for (const auto& entry : fs::recursive_directory_iterator(machine.root()))
        if (entry.is_directory() && !entry.is_symlink() && !systemFolders.contains(entry.path()))
            madeBySetup.insert(entry.path());
    EXPECT_EQ(madeBySetup, (std::set<fs::path>{machine.path("/private/etc/sudoers.d"), machine.path("/usr/local/bin")}));
    for (const fs::path& folder : madeBySetup)
        EXPECT_EQ(modeOf(folder) & 07777, 0755u) << folder;
    const auto app = startActive();
    ASSERT_EQ(cli({"hold", "--reason", "Build"}).status, 0);
    ASSERT_EQ(cli({"set", "quiet_minutes", "7"}).status, 0);
    for (const std::string agent : {"claude", "codex", "claude-app"})
        ASSERT_EQ(cli({"connect", agent}).status, 0) << agent;
    // The learned figures reach the user defaults at the latest when the app quits.
    app->signal(SIGTERM);
    ASSERT_EQ(app->exitStatus(), 0);
    EXPECT_TRUE(fs::exists(UserDefaults::file())) << "the power it learned, kept";

    std::vector<fs::path> writableByOthers;
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (!entry.is_symlink() && (modeOf(entry.path()) & (S_IWGRP | S_IWOTH)) != 0)
            writableByOthers.push_back(entry.path());
    EXPECT_EQ(writableByOthers, std::vector<fs::path>{});
    for (const fs::path made : {".claude", ".codex", "Library/Preferences", "Library/LaunchAgents",
                                "Library/Application Support/Claude"})
        EXPECT_EQ(modeOf(home.path() / made) & 07777, 0700u) << made;
}

// Temporary files of writes that a crash cut short go at the next start; those of processes that still write stay.
TEST_F(StateFolder, TheTemporaryFilesOfWritesCutShortGoAtTheStart)
{
    // The beat before the latest, which a running app keeps beside "alive" and a kill leaves behind.
    fs::path killedsBeat;
    {
        const auto killed = startActive();
        killedsBeat = Heartbeat::file().string() + ".tmp" + std::to_string(killed->pid());
        ASSERT_TRUE(eventually([&] { return fs::exists(killedsBeat); }, 20s));
        killed->kill();
    }
    ASSERT_TRUE(fs::exists(killedsBeat));
    // config.json a link to the person's file in a folder of dotfiles, beside which a save through it was cut short.
    const fs::path dotfiles = home.path() / "dotfiles" / "quorvello.json";
    writeText(dotfiles, readText(Config::file()));
    fs::remove(Config::file());
    fs::create_symlink(dotfiles, Config::file());
    // Pids above any that the test's own process namespace has handed out.
    const std::vector<fs::path> abandoned = {StateFiles::file("alive.tmp4000001"),
                                             StateFiles::folder("agent-events") / "claude-code-1.json.tmp4000002",
                                             UserDefaults::file().string() + ".tmp4000003",
                                             dotfiles.string() + ".tmp4000005"};
    const fs::path writing = StateFiles::file("runtime.json.tmp" + std::to_string(::getpid()));
    const fs::path someoneElses = UserDefaults::file().parent_path() / "com.example.Other.json.tmp4000004";
    for (const auto& file : abandoned)
        writeText(file, "half");
    writeText(writing, "half");
    writeText(someoneElses, "theirs");
    const auto app = startActive();
    EXPECT_FALSE(fs::exists(killedsBeat));
    for (const auto& file : abandoned)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_TRUE(fs::exists(someoneElses));
}

// Records dated too far out for a time point (a hold made in 7239, one before 1678) are bad values like any other
// (a 30th of February): runtime.json is kept aside and none of its holds is restored, a removal cut short is left as
// it is, and stats.json counts no session. The same records dated within reach are read whole.
TEST_F(StateFolder, RecordsDatedBeyondWhatATimeHoldsAreRefusedAsAnyOtherBadValue)
{
    const Time now = std::chrono::system_clock::now();
    const auto session = [](const std::string& date) {
        return Json{{"date", date}, {"closedMinutes", 30}, {"whSaved", 2}, {"sleptMinutes", 0}, {"whAvoided", 0}};
    };
    const auto holdIds = [](const Json& reply) {
        std::set<std::string> ids;
        for (const Json& hold : reply.value("holds", Json::array()))
            ids.insert(hold.value("id", ""));
        return ids;
    };
    const struct {
        std::string date;
        bool read;
    } cases[] = {
        {IsoTime::format(now - 1h), true},
        {"2025-02-30T06:00:00Z", false},
        {"7239-12-17T06:00:00Z", false},
        {"1200-01-01T00:00:00Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const Json lasting = {{"id", "lasting"}, {"reason", "Build"}, {"created", IsoTime::format(now)},
                              {"until", IsoTime::format(now + 1h)}};
        const std::string runtime =
            Json{{"holds", {lasting, {{"id", "dated"}, {"reason", "Tests"}, {"created", c.date}}}}}.dump();
        writeText(StateFiles::file("runtime.json"), runtime);
        writeText(StateFiles::file("removal.json"),
                  Json{{"mode", "on"}, {"holds", {{{"id", "taken-back"}, {"reason", "Agent"}, {"created", c.date}}}}}
                      .dump());
        writeText(StateFiles::file("stats.json"),
                  Json{{"sessions", {session(IsoTime::format(now - 2h)), session(c.date)}},
                       {"allTimeWhSaved", 4},
                       {"allTimeWhAvoided", 0}}
                      .dump());
        const auto app = startActive();
        const Json reply = status();
        ASSERT_EQ(reply["ok"], true) << reply;
        if (c.read) {
            EXPECT_EQ(holdIds(reply), (std::set<std::string>{"lasting", "dated", "taken-back"}));
            EXPECT_EQ(reply["mode"], "on") << "the removal's mode put back";
            EXPECT_FALSE(fs::exists(StateFiles::file("removal.json")));
            EXPECT_EQ(reply["estimated_savings_this_week"]["sessions"], 2);
        } else {
            EXPECT_EQ(holdIds(reply), std::set<std::string>{});
            ASSERT_EQ(brokenRuntimes().size(), 1u) << "runtime.json kept aside";
            EXPECT_EQ(readText(StateFiles::file(*brokenRuntimes().begin())), runtime);
            EXPECT_NE(reply["mode"], "on");
            EXPECT_TRUE(fs::exists(StateFiles::file("removal.json"))) << "the removal left as it is";
            EXPECT_EQ(reply["estimated_savings_this_week"]["sessions"], 0);
        }
        app->kill();
        for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
            fs::remove_all(entry.path());
    }
}

// The app on a HOME that is a small disk of its own, holding the Mac awake.
class FullDisk : public StateFolder {
protected:
    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << "needs root, for a disk of its own";
        fs::create_directories(StateFiles::dir());
        setUp();
        app = startActive();
        ASSERT_EQ(cli({"on"}).status, 0);
        ASSERT_TRUE(machine.state().sleepDisabled());
    }
    // Waits, for at most 20 seconds, until the heartbeat's file was modified again `times` times as the app's
    // ticks go by, or until `meanwhile` holds; false when neither came about.
    static bool beatsAgain(int times, const std::function<bool()>& meanwhile = [] { return false; })
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        auto last = fs::last_write_time(Heartbeat::file());
        for (int seen = 0; seen < times && std::chrono::steady_clock::now() < deadline;) {
            if (meanwhile())
                return true;
            if (const auto modified = fs::last_write_time(Heartbeat::file()); modified != last) {
                last = modified;
                ++seen;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::chrono::steady_clock::now() < deadline || meanwhile();
    }

    SmallDisk disk{home.path()};
    std::unique_ptr<testing::ChildProcess> app;
};

TEST_F(FullDisk, ALiveAppWhoseHeartbeatCannotBeRewrittenStillCountsAsAlive)
{
    disk.fill();
    // As if the disk had been full for five minutes: the beat the file holds is that old. Written in place, which
    // takes no room.
    const std::string beat = readText(Heartbeat::file());
    const std::string stale = std::to_string(std::stoll(beat) - 300) + beat.substr(beat.find(' '));
    ASSERT_EQ(stale.size(), beat.size());
    UniqueFd file(::open(Heartbeat::file().c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_EQ(::pwrite(file.get(), stale.data(), stale.size(), 0), static_cast<ssize_t>(stale.size()));
    file.reset();

    ASSERT_TRUE(beatsAgain(2));
    EXPECT_EQ(readText(Heartbeat::file()), stale) << "the beat could not be rewritten";
    EXPECT_EQ(cli({"watchdog"}).out, "alive\n");
    EXPECT_TRUE(machine.state().sleepDisabled());
}

TEST_F(FullDisk, SleepIsNeverSwitchedOffWithoutItsMarkerSoAKillLeavesNothingBehind)
{
    disk.fill();
    // The marker is lost, and the room it took is taken at once.
    fs::remove(SleepSwitch::holdMarker());
    disk.fill();
    // Something else switches sleep back on; the app would switch it off again within five ticks.
    ASSERT_EQ(machine.control({"set", "/rootDomain/SleepDisabled", "false"}).code, 0);
    ASSERT_TRUE(beatsAgain(6, [&] { return machine.state().sleepDisabled(); }));
    EXPECT_FALSE(machine.state().sleepDisabled()) << "not without its marker";

    app->kill();
    disk.free();
    Json config = JsonText::parse(readText(Config::file())).value();
    config["mode"] = "off";
    writeText(Config::file(), config.dump());
    app = startActive();
    EXPECT_FALSE(machine.state().sleepDisabled());
    EXPECT_FALSE(fs::exists(SleepSwitch::offBeforeMarker())) << "not taken for someone else's switch";
}

// A full disk with room for the app's small files and the reply it sets aside before carrying out a request, as a
// full disk mostly is, but not for its settings: a long watch list makes them larger than the room left.
class FullSettingsDisk : public FullDisk {
protected:
    static constexpr std::size_t room = 96 * 1024;

    void fillUpToTheSettings()
    {
        Json config = JsonText::parse(readText(Config::file())).value();
        for (int n = 0; n < 1000; ++n) {
            const std::string name = "App number " + std::to_string(n) + " of a long list of watched apps";
            config["watchedApps"].push_back({{"id", "/Applications/Tools/" + name + ".app"}, {"name", name}});
        }
        writeText(Config::file(), config.dump(2));
        ASSERT_GT(readText(Config::file()).size(), room + 32 * 1024);
        ASSERT_TRUE(eventually([&] { return status()["watch_list"].size() == 1000; }));
        disk.fill(room);
    }
    static std::string unsaved(const std::string& reason)
    {
        return "quorvello: Couldn't save the settings: " + reason + ". The change holds until Quorvello quits.\n";
    }
    // The disk's refusal of config.json's temporary file.
    static std::string noSpace()
    {
        return unsaved(Config::file().string() + ".tmp" + std::to_string(activePid()) + ": No space left on device");
    }
};

// From Always, each way of letting the Mac sleep does so at once with the lid closed, though it cannot be saved.
TEST_F(FullSettingsDisk, TheVerbsThatLetTheClosedMacSleepDoSoAndWarn)
{
    fillUpToTheSettings();
    const auto asleep = [&] { return machine.state().sleepState().asleep; };
    for (const char* verb : {"auto", "off", "sleep"}) {
        SCOPED_TRACE(verb);
        ASSERT_EQ(quorvello({"on"}).status, 0);
        ASSERT_TRUE(eventually([&] { return machine.state().sleepDisabled(); }));
        control({"lid", "close"});
        ASSERT_FALSE(asleep()) << "held awake";
        const auto let = quorvello({verb});
        EXPECT_EQ(let.status, 0);
        EXPECT_EQ(let.err, noSpace());
        EXPECT_TRUE(withinTicks(1, asleep)) << "the closed Mac sleeps";
        EXPECT_FALSE(machine.state().sleepDisabled());
        control({"lid", "open"});
    }
    EXPECT_EQ(status()["mode"], "off") << "sleep goes back to the mode before Always";
}

// A hand edit gone wrong is never saved over while it cannot be kept aside; once the disk has room it is kept, and
// the settings in force take its place within a tick.
TEST_F(FullSettingsDisk, AChangeThatCannotBeSavedIsInForceAndAHandEditIsNeverLostToIt)
{
    fillUpToTheSettings();
    const auto set = quorvello({"set", "quiet_minutes", "12"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, noSpace());
    EXPECT_EQ(setting("quiet_minutes"), 12);

    // Written in place (its last brace lost), which takes no room.
    std::string edit = readText(Config::file());
    edit.pop_back();
    writeText(Config::file(), edit);
    disk.fill(room);
    EXPECT_TRUE(holdsFor(2, [&] { return readText(Config::file()) == edit; })) << "left while a writer may be at it";
    EXPECT_EQ(quorvello({"set", "quiet_minutes", "13"}).err,
              unsaved("your config.json isn't valid JSON and couldn't be kept aside"));
    EXPECT_TRUE(holdsFor(2, [&] { return readText(Config::file()) == edit; })) << "not saved over at a tick";
    EXPECT_EQ(setting("quiet_minutes"), 13);

    disk.free();
    EXPECT_TRUE(withinTicks(1, [&] {
        return JsonText::parse(readText(Config::file())).value_or(Json::object()).value("quietMinutes", 0) == 13;
    }));
    EXPECT_FALSE(status().contains("save_warning"));
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
        if (entry.path().filename().string().starts_with("config.broken-"))
            kept.push_back(readText(entry.path()));
    EXPECT_EQ(kept, std::vector<std::string>{edit});
}

} // namespace
} // namespace quorvello
