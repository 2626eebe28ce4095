// The installed app when its writes fail. A config.json that cannot be replaced (a folder stands where its
// temporary file goes): a setting is in force at once, answered with the warning on the command line, in `settings`,
// `status` and over MCP, and saved at the next tick once the folder is gone. A state folder that cannot be written
// (immutable): what asks for sleep to be switched off is in force and answered as done, saying that sleep is not
// switched off and why, as the status does, until a tick after the folder can be written again switches it off.
// A hand edit of config.json meanwhile changes what it changed, entry by entry, and a broken one is kept aside once.
// With the disk refusing some writes (a rename or a flush fails with EIO), the record of paused apps says only what
// was done, and a file that turning "Approve everything" on made behind a link is gone again once it ends. A
// preferences file that cannot be read, or holds no JSON, is not written over.
#include "InstalledApp.h"

#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "core/Text.h"
#include "platform/Config.h"
#include "platform/Heartbeat.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"
#include "support/Eventually.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::FailingWrites;
using testing::readText;
using testing::writeText;

class FailingWritesProcess : public testing::SetUpApp {
protected:
    Json status() const { return JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json()); }
    static Json stored() { return JsonText::parse(readText(Config::file())).value_or(Json()); }
    // A status reads the battery, and the app learns its capacity from it, to be written to the preferences file at
    // the quit.
    void quitAfterStatus() const
    {
        const auto app = startActive();
        ASSERT_EQ(quorvello({"status"}).status, 0);
        app->signal(SIGTERM);
        ASSERT_EQ(app->exitStatus(), 0);
    }
};

TEST_F(FailingWritesProcess, ASettingThatCannotBeSavedIsInForceAndWarnedOfUntilATickSavesIt)
{
    const auto app = startActive();
    const fs::path inTheWay = StateFiles::file("config.json.tmp" + std::to_string(activePid()));
    fs::create_directory(inTheWay);
    const std::string why = "Couldn't save the settings: " + inTheWay.string()
        + ": Is a directory. The change holds until Quorvello quits.";

    const auto set = quorvello({"set", "quiet_minutes", "12"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.out, status()["status"].get<std::string>() + "\n");
    EXPECT_EQ(set.err, "quorvello: " + why + "\n");
    const auto settings = quorvello({"settings"});
    EXPECT_EQ(settings.status, 0);
    EXPECT_NE(settings.out.find("\nquiet_minutes = 12   ["), std::string::npos) << settings.out;
    EXPECT_EQ(settings.err, "quorvello: " + why + "\n");
    EXPECT_EQ(status()["save_warning"], why);
    const Json byMcp = mcpTool("quorvello_set_setting", {{"key", "quiet_minutes"}, {"value", 14}});
    EXPECT_EQ(byMcp.value("isError", true), false) << byMcp;
    EXPECT_NE(byMcp.dump().find(why), std::string::npos) << byMcp;
    EXPECT_EQ(setting("quiet_minutes"), 14);
    EXPECT_EQ(stored()["quietMinutes"], 5) << "the file as it was";

    fs::remove(inTheWay);
    EXPECT_TRUE(withinTicks(1, [&] { return stored()["quietMinutes"] == 14; }));
    EXPECT_FALSE(status().contains("save_warning"));
    EXPECT_EQ(quorvello({"settings"}).err, "");
}

TEST_F(FailingWritesProcess, WhatAsksForSleepOffIsDoneAndSaysItIsNotSwitchedOffUntilTheFolderCanBeWritten)
{
    const auto app = startActive();
    testing::ImmutableFolder folder(StateFiles::dir());
    if (!folder.set())
        GTEST_SKIP() << "needs a file system that keeps the immutable flag";
    const std::string line = "Quorvello couldn't write to its folder, sleeps when closed";
    const std::string why = "Quorvello couldn't write to its folder (Operation not permitted), so it didn't switch "
                            "sleep off: closing the lid would sleep the Mac.";

    const auto hold = quorvello({"hold", "--reason", "Build"});
    EXPECT_EQ(hold.status, 0) << hold.err;
    EXPECT_TRUE(hold.out.starts_with(line + "\nhold ")) << hold.out;
    EXPECT_TRUE(hold.out.ends_with("\nnote: " + why + "\n")) << hold.out;
    EXPECT_EQ(hold.err, "");
    Json now = status();
    EXPECT_EQ(now["status"], line);
    EXPECT_EQ(now["warning"], why);
    EXPECT_EQ(now["keeping_awake"], false);
    EXPECT_EQ(now["holds"].size(), 1U);

    const Json kept = mcpTool("quorvello_keep_awake", {{"reason", "Agent"}});
    EXPECT_EQ(kept.value("isError", true), false) << kept;
    EXPECT_NE(kept.dump().find(why), std::string::npos) << kept;
    const Json always = mcpTool("quorvello_set_mode", {{"mode", "always"}});
    EXPECT_EQ(always.value("isError", true), false) << always;
    EXPECT_NE(always.dump().find(why), std::string::npos) << always;
    // The mode's settings cannot be saved into that folder either.
    const auto on = quorvello({"on"});
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.out, line + "\nnote: " + why + "\n");
    EXPECT_EQ(on.err, "quorvello: Couldn't save the settings: " + Config::file().string() + ".tmp"
                          + std::to_string(app->pid()) + ": Operation not permitted. The change holds until Quorvello "
                          "quits.\n");
    EXPECT_FALSE(machine.state().sleepDisabled());
    EXPECT_FALSE(fs::exists(SleepSwitch::holdMarker()));

    folder.clear();
    EXPECT_TRUE(withinTicks(1, [&] { return machine.state().sleepDisabled(); })) << "switched off at the next tick";
    now = status();
    EXPECT_EQ(now["keeping_awake"], true);
    EXPECT_EQ(now["status"], "Awake until you turn it off");
    EXPECT_FALSE(now.contains("warning"));
    EXPECT_FALSE(now.contains("save_warning"));
    EXPECT_EQ(stored()["mode"], "on");
}

// A hand edit made while a change waits to be saved changes the keys it changed: the change stays in force beside it,
// and both are saved once saving works. An edit made while the app is paused and saving works again is taken in
// before the app saves, never saved over.
TEST_F(FailingWritesProcess, AHandEditWhileAChangeWaitsToBeSavedKeepsTheChangeAndBothAreSaved)
{
    const auto app = startActive();
    const fs::path inTheWay = StateFiles::file("config.json.tmp" + std::to_string(app->pid()));
    fs::create_directory(inTheWay);
    ASSERT_EQ(quorvello({"preset", "full_speed"}).status, 0);
    const auto handEdit = [](const char* key, int value) {
        Json edited = stored();
        edited[key] = value;
        writeText(Config::file(), edited.dump(2));
    };

    handEdit("quietMinutes", 20);
    EXPECT_TRUE(withinTicks(1, [&] { return setting("quiet_minutes") == 20; }));
    EXPECT_EQ(status()["preset"], "speed");
    EXPECT_EQ(stored()["preset"], "balanced") << "not saved yet";

    app->stop();
    handEdit("batteryFloor", 30);
    fs::remove(inTheWay);
    app->signal(SIGCONT);
    ASSERT_TRUE(app->resumes());
    EXPECT_TRUE(withinTicks(1, [&] { return !status().contains("save_warning"); }));
    EXPECT_EQ(stored()["preset"], "speed");
    EXPECT_EQ(stored()["quietMinutes"], 20);
    EXPECT_EQ(stored()["batteryFloor"], 30);
    EXPECT_EQ(setting("battery_floor"), 30);
    EXPECT_EQ(status()["preset"], "speed");
}

// While saves fail, a watched app and its rule added from the command line stay in force beside a hand edit of other
// entries of the same list and rules, and all are saved once saving works.
TEST_F(FailingWritesProcess, AHandEditOfOtherEntriesKeepsTheListAndRuleChangesThatWaitToBeSaved)
{
    std::map<std::string, std::string> bundles;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        const auto made = machine.control({"app", testing::idleProgram(), std::string("com.example.") + name, name});
        ASSERT_EQ(made.code, 0) << made.out;
        bundles[name] = std::string(Text::trimmed(made.out));
    }
    const auto app = startActive();
    ASSERT_EQ(quorvello({"rule", "Alpha", "pause"}).status, 0);
    const fs::path inTheWay = StateFiles::file("config.json.tmp" + std::to_string(app->pid()));
    fs::create_directory(inTheWay);
    ASSERT_EQ(quorvello({"watch", "Beta"}).status, 0);
    ASSERT_EQ(quorvello({"rule", "Beta", "slow"}).status, 0);

    Json edited = stored();
    edited["watchedApps"].push_back({{"id", bundles["Gamma"]}, {"name", "Gamma"}});
    edited["appRules"]["com.example.Alpha"] = "leave";
    writeText(Config::file().string() + ".edited", edited.dump(2));
    fs::rename(Config::file().string() + ".edited", Config::file());
    const Json rules = {{"com.example.Alpha", "leave"}, {"com.example.Beta", "slow"}};
    EXPECT_TRUE(withinTicks(1, [&] {
        const Json now = status();
        return now["watch_list"] == Json::array({"Beta", "Gamma"}) && now["app_rules"] == rules;
    })) << status().dump();
    EXPECT_TRUE(status().contains("save_warning"));

    fs::remove(inTheWay);
    EXPECT_TRUE(withinTicks(1, [&] { return !status().contains("save_warning"); }));
    EXPECT_EQ(stored()["watchedApps"], (Json{{{"id", bundles["Beta"]}, {"name", "Beta"}},
                                             {{"id", bundles["Gamma"]}, {"name", "Gamma"}}}));
    EXPECT_EQ(stored()["appRules"], rules);
}

// A hand edit gone wrong while saves fail is kept aside once, not again at every tick that tries to save; once saving
// works, the settings in force take its place.
TEST_F(FailingWritesProcess, ABrokenHandEditIsKeptAsideOnceWhileSavesFail)
{
    const auto app = startActive();
    const fs::path inTheWay = StateFiles::file("config.json.tmp" + std::to_string(app->pid()));
    fs::create_directory(inTheWay);
    ASSERT_EQ(quorvello({"set", "quiet_minutes", "12"}).status, 0);
    const std::string broken = "{\"quietMinutes\": ";
    const auto keptCopies = [] {
        std::vector<std::string> texts;
        for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
            if (entry.path().filename().string().starts_with("config.broken-"))
                texts.push_back(readText(entry.path()));
        return texts;
    };

    writeText(Config::file(), broken);
    EXPECT_TRUE(withinTicks(2, [&] { return !keptCopies().empty(); })) << "once it stayed broken";
    EXPECT_TRUE(holdsFor(5, [&] { return keptCopies().size() == 1; })) << keptCopies().size() << " copies";
    EXPECT_EQ(readText(Config::file()), broken);

    fs::remove(inTheWay);
    EXPECT_TRUE(withinTicks(1, [&] { return stored()["quietMinutes"] == 12; }));
    EXPECT_EQ(keptCopies(), std::vector<std::string>{broken});
}

// A config.json that cannot be read when the app starts (an I/O error for its first three seconds, as a network home
// gives at log-in) is never written over, not even by a `set`, which is in force and warned of; once it reads, its
// settings are in force with the `set` laid over them, and saved.
TEST_F(FailingWritesProcess, AConfigJsonThatCannotBeReadAtTheStartIsNeverWrittenOver)
{
    Json person = stored();
    person["quietMinutes"] = 9;
    person["showInDock"] = true;
    writeText(Config::file(), JsonText::pretty(person));
    const std::string bytes = readText(Config::file());
    const FailingWrites disk("read:config.json");
    const auto started = std::chrono::steady_clock::now();
    const auto app = startActive();

    const auto set = quorvello({"set", "notify_done", "off"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "quorvello: Couldn't save the settings: your config.json can't be read (Input/output error). "
                       "The change holds until Quorvello quits.\n");
    EXPECT_EQ(readText(Config::file()), bytes);
    std::this_thread::sleep_until(started + 3s);
    EXPECT_EQ(readText(Config::file()), bytes) << "three seconds on";
    disk.mend();

    person["notifyDone"] = false;
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    EXPECT_TRUE(withinTicks(2, [&] { return stored() == inForce() && inForce().value("quietMinutes", 0) == 9; }))
        << readText(Config::file());
    Json expected = inForce();
    for (const auto& [key, value] : person.items())
        EXPECT_EQ(expected[key], value) << key;
    EXPECT_FALSE(status().contains("save_warning"));
}

// A named pipe in config.json's place makes a `set` fail to save at once, with the warning, instead of waiting for a
// writer: the app goes on answering and beating.
TEST_F(FailingWritesProcess, ANamedPipeInConfigJsonsPlaceHoldsNothingUp)
{
    const auto app = startActive();
    fs::remove(Config::file());
    ASSERT_EQ(::mkfifo(Config::file().c_str(), 0600), 0);
    const auto asked = std::chrono::steady_clock::now();
    const auto set = quorvello({"set", "quiet_minutes", "20"});
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s);
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "quorvello: Couldn't save the settings: your config.json isn't a regular file. The change holds "
                       "until Quorvello quits.\n");
    const std::string beat = readText(StateFiles::file("alive"));
    EXPECT_TRUE(withinTicks(2, [&] { return readText(StateFiles::file("alive")) != beat; })) << "the heartbeat moves";
    EXPECT_EQ(status()["ok"], true);
    EXPECT_TRUE(fs::is_fifo(Config::file()));
}

// A preferences file that cannot be read for a moment (the app out of descriptors as it quits), or whose text is no
// JSON (a hand edit lost its closing brace), is not written over: the values in it stay, and the figures the app
// learned wait for a write that finds it readable.
TEST_F(FailingWritesProcess, APreferencesFileThatCannotBeReadIsNotWrittenOver)
{
    const Json before = {{"onboardingDone", true},
                         {"panelTab", "apps"},
                         {"closedDraw", 6.5},
                         {"powerEffects2", {{"screen", 1.5}}}};
    const std::string text = before.dump(2);
    std::unique_ptr<FailingWrites> disk;
    struct Row {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const Row rows[] = {
        {"unreadable",
         [&] {
             writeText(UserDefaults::file(), text);
             disk = std::make_unique<FailingWrites>("open:" + UserDefaults::file().filename().string());
         },
         [&] { disk->mend(); }},
        {"no JSON", [&] { writeText(UserDefaults::file(), text.substr(0, text.rfind('}'))); },
         [&] { writeText(UserDefaults::file(), text); }},
    };
    for (const auto& row : rows) {
        row.spoil();
        const std::string spoilt = readText(UserDefaults::file());
        quitAfterStatus();
        EXPECT_EQ(readText(UserDefaults::file()), spoilt) << row.what;

        row.mend();
        quitAfterStatus();
        const Json after = JsonText::parse(readText(UserDefaults::file())).value_or(Json());
        EXPECT_TRUE(after.contains("fullWh")) << row.what << ": " << after;
        for (const auto& [key, value] : before.items())
            EXPECT_EQ(after.value(key, Json()), value) << row.what << ": " << key;
    }
}

// Sleep is never switched off without its marker: the app killed while its mode waits for the folder leaves nothing
// for the next start to put back, and its mode, never saved, is gone with it.
TEST_F(FailingWritesProcess, AKillWhileSleepWaitsForItsMarkerLeavesNothingBehind)
{
    auto app = startActive();
    testing::ImmutableFolder folder(StateFiles::dir());
    if (!folder.set())
        GTEST_SKIP() << "needs a file system that keeps the immutable flag";
    ASSERT_EQ(quorvello({"on"}).status, 0);
    EXPECT_EQ(status()["status"], "Quorvello couldn't write to its folder, sleeps when closed");
    EXPECT_FALSE(machine.state().sleepDisabled());
    app->kill();
    folder.clear();

    app = startActive();
    EXPECT_TRUE(holdsFor(2, [&] { return !machine.state().sleepDisabled(); }));
    EXPECT_FALSE(fs::exists(SleepSwitch::holdMarker()));
    EXPECT_EQ(status()["mode"], "auto");
}

// A journal that a crash left damaged, which cannot be replaced: the app pauses nothing, and resume-pids, which
// doctor and the watchdog read in its place, names nothing it did not pause.
TEST_F(FailingWritesProcess, AJournalThatCannotBeWrittenPausesNothingAndRecordsNothing)
{
    control({"energy", "watts-per-core", "4"});
    testing::Launched launched;
    const pid_t burner = openApp("/usr/bin/yes", "Burner", launched);
    writeText(StateFiles::file("touched.json"), "[{\"pid\": ");
    const FailingWrites disk("rename:touched.json");
    const auto app = startActive();
    ASSERT_EQ(quorvello({"preset", "max_battery"}).status, 0);
    ASSERT_EQ(quorvello({"on"}).status, 0);
    control({"lid", "close"});
    // The session has begun (its screen is dark) and tried to pause the burner.
    ASSERT_TRUE(eventually([] { return fs::exists(StateFiles::file("brightness-restore")); }));
    const auto beat = fs::last_write_time(StateFiles::file("alive"));
    ASSERT_TRUE(eventually([&] { return fs::last_write_time(StateFiles::file("alive")) > beat; }));

    EXPECT_FALSE(stopped(burner));
    // Each try writes the lines for a moment: they must go again.
    const auto recordsNoPause = [&] {
        return !fs::exists(StateFiles::file("resume-pids")) && cli({"doctor"}).out.find("paused") == std::string::npos;
    };
    EXPECT_TRUE(eventually(recordsNoPause)) << cli({"doctor"}).out;
    control({"lid", "open"});
}

TEST_F(FailingWritesProcess, ACodexConfigThatApproveEverythingMadeBehindALinkGoesWhenItEnds)
{
    const testing::ScopedEnv codexHome("CODEX_HOME", std::nullopt);
    const fs::path target = home.path() / "dotfiles/codex.toml";
    fs::create_directories(AutoApprove::codexURL().parent_path());
    fs::create_symlink(target, AutoApprove::codexURL());
    writeText(AutoApprove::claudeSettingsFile(), "{\"model\": \"opus\"}");
    const auto app = startActive();

    AutoApprove::turnOn(AutoApprove::Ends::time, 2.0 / 3600);
    ASSERT_TRUE(fs::exists(target));
    // The app's own check ends it; the limit only bounds a hang.
    EXPECT_TRUE(eventually([] { return !AutoApprove::isOn(); }, 60s));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(fs::read_symlink(AutoApprove::codexURL()), target);
    EXPECT_EQ(readText(AutoApprove::claudeSettingsFile()), "{\"model\": \"opus\"}");
}

// Where the names of config.json and the file that replaces it cannot be exchanged (ENOSYS: an older kernel, a
// sandbox), and those of the heartbeat neither, every save lands all the same, by a rename, and a hand edit made
// before it is taken in, not written over; the app goes on beating.
TEST_F(FailingWritesProcess, SavesLandWhereNamesCannotBeExchanged)
{
    const FailingWrites noExchange("exchange:config.json exchange:alive");
    const auto app = startActive();
    for (const int minutes : {12, 13}) {
        const auto set = quorvello({"set", "quiet_minutes", std::to_string(minutes)});
        EXPECT_EQ(set.status, 0);
        EXPECT_EQ(set.err, "");
        EXPECT_EQ(stored()["quietMinutes"], minutes);
    }
    Json edited = stored();
    edited["checkInMinutes"] = 30;
    writeText(Config::file(), edited.dump(2));
    EXPECT_EQ(quorvello({"set", "quiet_minutes", "14"}).err, "");
    EXPECT_EQ(stored()["quietMinutes"], 14);
    EXPECT_EQ(stored()["checkInMinutes"], 30);
    const std::string beat = readText(Heartbeat::file());
    EXPECT_TRUE(eventually([&] { return readText(Heartbeat::file()) != beat; })) << "the heartbeat goes on";
}

} // namespace
} // namespace quorvello
