/*
 * Runs turnOn and turnOff on Claude Code's JSON settings and Codex's TOML config and compares the
 * files, the record and the restore folder with what is expected. Turning on stores the previous
 * values in the record before it replaces them; turning off works from that record and then
 * removes it together with the folder, which off() checks. The later tests disturb the time in
 * between: another program writes, the person edits or deletes, a file or the record cannot be
 * read, the process is killed.
 */
#include "agents/ApprovePutBack.h"
#include "agents/ApproveRestoreFiles.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"

#include "core/Sha256.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "support/ChildProcess.h"
#include "support/Failure.h"
#include "support/KilledAnywhere.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <tuple>

// Turning "Approve everything" on and off on the files of a temporary home, and the copies it leaves for the
// watchdog script.
namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using AutoApprove::Ends;
using AutoApprove::Journal;

// Added to the message that turnOff fails with; the problem kept in the record goes without it.
const std::string stillOn = " Approve everything may still be on; Quorvello keeps trying.";

// Gives 0 when the file cannot be looked up, so a missing file fails a comparison with 0600 and
// the like without an exception. A link is followed to the file behind it.
unsigned mode(const fs::path& file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Does not follow a link, so one that leads nowhere counts as present; fs::exists on the path
// itself would say it is not there.
bool present(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path));
}

// The helpers ask for the paths on each call and keep none, since the home is new for each test
// and CODEX_HOME can change within one.
class ApproveSwitch : public ::testing::Test {
protected:
    static fs::path claudeFile() { return AutoApprove::claudeSettingsFile(); }
    static fs::path codexFile() { return AutoApprove::codexURL(); }
    static Json claudeJson() { return Json::parse(readText(claudeFile())); }
    static void setFiles(const std::optional<std::string>& claude, const std::optional<std::string>& codex)
    {
        for (const auto& [file, text] : {std::pair{claudeFile(), claude}, std::pair{codexFile(), codex}}) {
            // Removing first means that a link or an empty folder left at the path is replaced by
            // a new file and not written through. Without a text the path stays empty.
            fs::remove(file);
            if (text)
                writeText(file, *text);
        }
    }
    // Both files and the record exactly as they are now.
    static std::vector<std::string> snapshot()
    {
        return {readText(claudeFile()), readText(codexFile()), readText(AutoApprove::journalFile())};
    }
    // Both must be gone: a restore folder left behind after the record was deleted does not count
    // as off.
    static bool off() { return !AutoApprove::isOn() && !present(AutoApprove::restoreFolder()); }

    TempHome home;
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    VirtualLoop clock{fromUnixSeconds(1'700'000'000)};
    ScopedHost host{{.clock = &clock}};
};

TEST_F(ApproveSwitch, OnSetsOurValuesAndOffPutsBackWhatWasThere)
{
    struct Case {
        const char* name;
        std::optional<std::string> claude;   // nothing: no file
        std::optional<std::string> codex;
        // Compared as parsed JSON, so spacing and the order of keys are not checked while it is
        // on. The Codex text below is compared byte for byte.
        Json claudeOn;
        std::string codexOn;
        Journal before;   // the previous values the record keeps
    };
    const auto journal = [](std::optional<Json> permissions, std::optional<Json> skip,
                            std::optional<std::string> approval, std::optional<std::string> sandbox,
                            JsonInPlace::Texts texts = {}) {
        // Sets just the five fields that the loop compares one by one. The end, the start time and
        // the path of a real record are not part of it.
        Journal j;
        j.claudePermissions = std::move(permissions);
        j.claudeSkip = std::move(skip);
        j.claudeTexts = std::move(texts);
        j.codexApproval = std::move(approval);
        j.codexSandbox = std::move(sandbox);
        return j;
    };
    // Stands in for the whole of "permissions" when that is missing or no object. In an object
    // only the mode is set, so "allow" and "deny" stay.
    const Json ours = {{"defaultMode", "bypassPermissions"}};
    // claudeTexts keeps the smallest part that was replaced: "/permissions/defaultMode" when there
    // was a mode, the whole "/permissions" for a text, a number or {}, and nothing where our value
    // already stood. Codex lines are kept whole, with indent, comment and carriage return. A
    // missing sandbox_mode goes to the top of the config, because a key after [tools] would belong
    // to that table. The "permissions" nested under "a" is not touched, as only the top level
    // counts.
    const Case cases[] = {
        {"neither file", std::nullopt, std::nullopt,
         {{"permissions", ours}, {"skipDangerousModePermissionPrompt", true}},
         "sandbox_mode = \"danger-full-access\"\napproval_policy = \"never\"",
         journal(std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"other keys and values of theirs",
         R"json({"model": "opus", "env": {"PATH": "/usr/bin"},
                 "permissions": {"allow": ["Bash(ls:*)"], "defaultMode": "plan"},
                 "skipDangerousModePermissionPrompt": false})json",
         "model = \"o3\"\napproval_policy = \"on-request\"  # ask\n\n[tools]\nweb_search = true\n",
         {{"model", "opus"},
          {"env", {{"PATH", "/usr/bin"}}},
          {"permissions", {{"allow", {"Bash(ls:*)"}}, {"defaultMode", "bypassPermissions"}}},
          {"skipDangerousModePermissionPrompt", true}},
         "sandbox_mode = \"danger-full-access\"\nmodel = \"o3\"\napproval_policy = \"never\"\n\n[tools]\n"
         "web_search = true\n",
         journal(Json{{"defaultMode", "plan"}}, false, "approval_policy = \"on-request\"  # ask", std::nullopt,
                 {{"/permissions/defaultMode", "\"plan\""}, {"/skipDangerousModePermissionPrompt", "false"}})},
        {"permissions as text, a skip that is no Boolean, carriage returns",
         R"({"permissions": "all", "skipDangerousModePermissionPrompt": "yes", "theme": "dark"})",
         "sandbox_mode='read-only'\r\n  approval_policy=\"untrusted\" \r\n",
         {{"permissions", ours}, {"skipDangerousModePermissionPrompt", true}, {"theme", "dark"}},
         "sandbox_mode = \"danger-full-access\"\napproval_policy = \"never\"\n",
         journal("all", "yes", "  approval_policy=\"untrusted\" \r", "sandbox_mode='read-only'\r",
                 {{"/permissions", "\"all\""}, {"/skipDangerousModePermissionPrompt", "\"yes\""}})},
        {"permissions a number, its mode a number, a skip of null",
         R"({"permissions": 5, "skipDangerousModePermissionPrompt": null, "a": {"permissions": {"defaultMode": 5}}})",
         "",
         {{"permissions", ours},
          {"skipDangerousModePermissionPrompt", true},
          {"a", {{"permissions", {{"defaultMode", 5}}}}}},
         "sandbox_mode = \"danger-full-access\"\napproval_policy = \"never\"",
         journal(5, Json(nullptr), std::nullopt, std::nullopt,
                 {{"/permissions", "5"}, {"/skipDangerousModePermissionPrompt", "null"}})},
        {"a mode of null", R"({"permissions": {"defaultMode": null, "deny": []}})", std::nullopt,
         {{"permissions", {{"defaultMode", "bypassPermissions"}, {"deny", Json::array()}}},
          {"skipDangerousModePermissionPrompt", true}},
         "sandbox_mode = \"danger-full-access\"\napproval_policy = \"never\"",
         journal(Json{{"defaultMode", nullptr}}, std::nullopt, std::nullopt, std::nullopt,
                 {{"/permissions/defaultMode", "null"}})},
        {"our values already there", R"({"permissions": {"defaultMode": "bypassPermissions"}})",
         "approval_policy = \"never\"\nsandbox_mode = \"danger-full-access\"\n",
         {{"permissions", ours}, {"skipDangerousModePermissionPrompt", true}},
         "approval_policy = \"never\"\nsandbox_mode = \"danger-full-access\"\n",
         journal(Json{{"defaultMode", "bypassPermissions"}}, std::nullopt, R"(approval_policy = "never")",
                 R"(sandbox_mode = "danger-full-access")")},
        {"an empty permissions object", R"({"permissions": {}})", "", {{"permissions", ours},
         {"skipDangerousModePermissionPrompt", true}},
         "sandbox_mode = \"danger-full-access\"\napproval_policy = \"never\"",
         journal(Json::object(), std::nullopt, std::nullopt, std::nullopt, {{"/permissions", "{}"}})},
    };
    for (const auto& c : cases) {
        setFiles(c.claude, c.codex);
        ASSERT_EQ(failureOf([] { AutoApprove::turnOn(Ends::manual); }), "") << c.name;
        EXPECT_EQ(claudeJson(), c.claudeOn) << c.name;
        EXPECT_EQ(readText(codexFile()), c.codexOn) << c.name;
        const auto record = AutoApprove::readJournal();
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->claudePermissions, c.before.claudePermissions) << c.name;
        EXPECT_EQ(record->claudeSkip, c.before.claudeSkip) << c.name;
        EXPECT_EQ(record->claudeTexts, c.before.claudeTexts) << c.name << ": only what was replaced, as written";
        EXPECT_EQ(record->codexApproval, c.before.codexApproval) << c.name;
        EXPECT_EQ(record->codexSandbox, c.before.codexSandbox) << c.name;
        EXPECT_TRUE(record->claudeTouched && record->codexTouched) << c.name;
        EXPECT_EQ(record->codexPath, codexFile().string()) << c.name;

        ASSERT_EQ(failureOf(AutoApprove::turnOff), "") << c.name;
        EXPECT_TRUE(off()) << c.name;
        // Guards the optional, which is empty when the row starts without a file; the presence
        // check below covers both kinds of row.
        if (c.claude) {
            EXPECT_EQ(readText(claudeFile()), *c.claude) << c.name << ": every byte put back";
        }
        EXPECT_EQ(present(claudeFile()), c.claude.has_value()) << c.name;
        if (c.codex) {
            EXPECT_EQ(readText(codexFile()), *c.codex) << c.name;
        }
        // An empty config is not the same as none: a row that starts with "" must end with an
        // empty file, and a row without a file must end without one.
        EXPECT_EQ(present(codexFile()), c.codex.has_value()) << c.name;
    }
}

// A file that turning on made, behind a link that led nowhere, goes again and leaves the link as it was; one that the
// person wrote into meanwhile stays with what they wrote.
TEST_F(ApproveSwitch, OffLeavesNoFileWhereThereWasNone)
{
    // Nothing here creates this folder, so turning on has to follow the links and make the folder
    // as well as the files. Turning off takes the files away again and leaves the folder.
    const fs::path dotfiles = home.path() / "dotfiles";
    for (const auto& [file, target] : {std::pair{claudeFile(), dotfiles / "settings.json"},
                                       std::pair{codexFile(), dotfiles / "config.toml"}}) {
        fs::create_directories(file.parent_path());
        fs::create_symlink(target, file);
    }
    AutoApprove::turnOn(Ends::manual);
    EXPECT_TRUE(fs::exists(dotfiles / "settings.json"));
    EXPECT_TRUE(fs::exists(dotfiles / "config.toml"));
    ASSERT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_TRUE(off());
    EXPECT_TRUE(fs::is_empty(dotfiles));
    // read_symlink throws if a plain file has taken the place of the link, so this also shows that
    // the links were written through.
    EXPECT_EQ(fs::read_symlink(claudeFile()), dotfiles / "settings.json");
    EXPECT_EQ(fs::read_symlink(codexFile()), dotfiles / "config.toml");

    AutoApprove::turnOn(Ends::manual);
    // Our two lines end without a line break, so the added text starts with one to get a line of
    // its own. Turning off removes the two and leaves the model line. The untouched settings.json,
    // which held nothing but our values, goes.
    writeText(dotfiles / "config.toml", readText(dotfiles / "config.toml") + "\nmodel = \"o3\"\n");
    ASSERT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_EQ(readText(dotfiles / "config.toml"), "model = \"o3\"\n");
    EXPECT_FALSE(present(dotfiles / "settings.json"));
}

TEST_F(ApproveSwitch, TheRecordTellsWhenItEnds)
{
    struct Case {
        Ends ends;
        std::optional<double> hours;
        std::optional<double> after;   // seconds from turning on; nothing: never
    };
    // Without hours, work gets a day (24 * 3600 = 86'400) and time gets 8 hours (28'800). Given
    // hours may be a fraction: 1.5 * 3600 = 5'400. Manual has no end, even with 3 hours passed in.
    const Case cases[] = {
        {Ends::work, std::nullopt, 86'400}, {Ends::time, std::nullopt, 28'800},
        {Ends::time, 1.5, 5'400},           {Ends::manual, std::nullopt, std::nullopt},
        {Ends::manual, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        // Moves the clock so that each row has a start time of its own; a time left from the row
        // before would not match.
        clock.advance(std::chrono::seconds(1000));
        AutoApprove::turnOn(c.ends, c.hours);
        const auto record = AutoApprove::readJournal();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->ends, c.ends);
        EXPECT_EQ(record->since, clock.now());
        EXPECT_EQ(record->endsAt, c.after ? std::optional(clock.now() + std::chrono::seconds(long(*c.after)))
                                          : std::nullopt);
        EXPECT_EQ(record->sawWork, std::nullopt);
        EXPECT_EQ(record->problem, std::nullopt);
        // Needed for the next row, because turnOn changes nothing while it is already on.
        AutoApprove::turnOff();
    }
}

TEST_F(ApproveSwitch, ASecondTurnOnChangesNothing)
{
    setFiles(R"({"model": "opus"})", "model = \"o3\"\n");
    AutoApprove::turnOn(Ends::work);
    const auto first = snapshot();
    // With an hour gone and another kind of end asked for, a second record would differ in its
    // start time and its end, so equal snapshots show that nothing was written.
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(failureOf([] { AutoApprove::turnOn(Ends::manual); }), "");
    EXPECT_EQ(snapshot(), first);
}

TEST_F(ApproveSwitch, WhatStopsItBeforeTheRecordChangesNothing)
{
    struct Case {
        const char* name;
        std::string claude;
        std::string codex;
        std::function<void()> also;
        std::string failure;
    };
    const std::string fine = R"({"model": "opus"})";
    const auto nothing = [] {};
    // In TOML a quoted key is the same key as the bare one, so 'approval_policy' and
    // approval_policy are two settings of one name. "[1]" is valid JSON but no object, and the
    // byte 0xFF does not occur in UTF-8.
    const Case cases[] = {
        {"approval twice", fine, "approval_policy = \"on-request\"\nmodel = \"o3\"\n'approval_policy' = \"never\"\n",
         nothing, "~/.codex/config.toml sets approval_policy twice, so Quorvello left it alone."},
        {"sandbox twice", fine, "sandbox_mode = \"read-only\"\n\"sandbox_mode\" = \"read-only\"\n", nothing,
         "~/.codex/config.toml sets sandbox_mode twice, so Quorvello left it alone."},
        {"Claude Code's file no object", "[1]", "", nothing,
         "Couldn't read ~/.claude/settings.json (it isn't plain JSON), so nothing was changed."},
        {"Codex's config no UTF-8", fine, "model = \"\xff\"\n", nothing,
         "Couldn't read ~/.codex/config.toml, so nothing was changed."},
        {"no state folder", fine, "", TempHome::blockStateFolder,
         "Couldn't save Quorvello's record of your settings, so nothing was changed."},
    };
    for (const auto& c : cases) {
        setFiles(c.claude, c.codex);
        c.also();
        // Taken after `also` has run, so that what the row itself sets up is not counted as a
        // change.
        const auto before = snapshot();
        EXPECT_EQ(failureOf([] { AutoApprove::turnOn(Ends::work); }), c.failure) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_FALSE(AutoApprove::isOn()) << c.name;
        // Lets the next row start without this folder, whatever the last one left in it.
        fs::remove_all(home.path() / "Library");
    }
}

// Another program that writes the file while Quorvello edits it: the file is a pipe until someone reads it; the
// program then puts `theirs` in its place and only after that hands the reader `read`.
std::unique_ptr<ChildProcess> writesWhileRead(const fs::path& file, const std::string& read, const std::string& theirs)
{
    fs::create_directories(file.parent_path());
    // mkfifo fails when something already stands at the path, and the tests put the original file
    // there first.
    fs::remove(file);
    if (::mkfifo(file.c_str(), 0600) != 0)
        throw std::runtime_error("no pipe");
    // Opening the pipe for writing on descriptor 3 blocks until the reader opens it. Then `theirs`
    // ($3) goes to a side file that mv renames over the path, and only then does `read` ($2) go
    // into the pipe, which descriptor 3 still holds though its name is gone. So the reader gets
    // the old text while the path already has the new one. The extra "sh" is $0.
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        R"(exec 3> "$1"; printf '%s' "$3" > "$1.theirs" && mv "$1.theirs" "$1"; printf '%s' "$2" >&3)", "sh",
        file.string(), read, theirs});
}

TEST_F(ApproveSwitch, AChangeByAnotherProgramMeanwhileRollsBackToOff)
{
    const std::string claude = R"({"model": "opus", "permissions": {"defaultMode": "plan"}})";
    const std::string codex = "approval_policy = \"on-request\"\n";
    struct Case {
        fs::path (*file)();
        std::string theirs;
        std::string failure;
    };
    const Case cases[] = {
        {claudeFile, R"({"theirs": true})", "~/.claude/settings.json changed while Quorvello was editing it; try again."},
        {codexFile, "theirs = true\n", "~/.codex/config.toml changed while Quorvello was editing it; try again."},
    };
    for (const auto& c : cases) {
        setFiles(claude, codex);
        const std::string original = c.file() == claudeFile() ? claude : codex;
        // Kept in a variable so that the helper process object lives until after turnOn; a
        // temporary would be destroyed at once.
        const auto writer = writesWhileRead(c.file(), original, c.theirs);
        EXPECT_EQ(failureOf([] { AutoApprove::turnOn(Ends::work); }), c.failure);
        EXPECT_EQ(readText(c.file()), c.theirs) << "their bytes stay";
        // The changed file keeps the other program's content, and the agent's file that was not
        // changed must be back at its starting content. This one is compared as JSON, the next as
        // text.
        EXPECT_EQ(claudeJson(), c.file() == claudeFile() ? Json::parse(c.theirs) : Json::parse(claude));
        EXPECT_EQ(readText(codexFile()), c.file() == codexFile() ? c.theirs : codex);
        EXPECT_TRUE(off());
    }
}

TEST_F(ApproveSwitch, OffKeepsWhatThePersonChangedMeanwhile)
{
    struct Case {
        std::string claude;
        std::string codex;
        std::string codexOff;
    };
    // In the first row the approval line gained a comment, so it is no longer ours and stays, and
    // "on-request" does not come back. The sandbox line is exactly ours and had none before it, so
    // it goes. In the second row both lines hold our values but in another spelling ('never', no
    // spaces round =), so both stay. Claude Code's values are not ours in either row, and the file
    // keeps its bytes.
    const Case cases[] = {
        {R"({"permissions": {"defaultMode": "plan"}, "skipDangerousModePermissionPrompt": false})",
         "approval_policy = \"never\" # mine now\nsandbox_mode = \"danger-full-access\"\n",
         "approval_policy = \"never\" # mine now\n"},
        {R"({"permissions": "mine", "skipDangerousModePermissionPrompt": null})",
         "approval_policy = 'never'\nsandbox_mode=\"danger-full-access\"\n",
         "approval_policy = 'never'\nsandbox_mode=\"danger-full-access\"\n"},
    };
    for (const auto& c : cases) {
        setFiles(R"({"permissions": {"defaultMode": "default"}})", "approval_policy = \"on-request\"\n");
        AutoApprove::turnOn(Ends::work);
        setFiles(c.claude, c.codex);
        EXPECT_EQ(failureOf(AutoApprove::turnOff), "") << c.claude;
        EXPECT_EQ(readText(claudeFile()), c.claude);
        EXPECT_EQ(readText(codexFile()), c.codexOff) << "only a line still exactly ours goes";
        EXPECT_TRUE(off());
    }
}

TEST_F(ApproveSwitch, AToolThatCannotBePutBackKeepsTheRecordForIt)
{
    setFiles(R"({"permissions": {"defaultMode": "plan"}})", "model = \"o3\"\n");
    AutoApprove::turnOn(Ends::time);
    // Saved so that the second attempt below can start from the file as turning on left it.
    const auto on = readText(claudeFile());
    fs::remove(claudeFile());
    // A folder at the path makes reading fail for root as well.
    fs::create_directory(claudeFile());

    const std::string unreadable =
        "Couldn't read ~/.claude/settings.json to put it back (it isn't plain JSON or can't be opened).";
    EXPECT_EQ(failureOf(AutoApprove::turnOff), unreadable + stillOn);
    // Codex is put back even though Claude Code failed, and its flag in the record is cleared
    // below.
    EXPECT_EQ(readText(codexFile()), "model = \"o3\"\n");
    auto record = AutoApprove::readJournal();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->claudeTouched);
    EXPECT_FALSE(record->codexTouched);
    EXPECT_EQ(record->problem, unreadable);
    // The previous values and the end stay in the record, because the next attempt needs them.
    EXPECT_EQ(record->claudePermissions, Json({{"defaultMode", "plan"}}));
    EXPECT_EQ(record->ends, Ends::time);
    EXPECT_TRUE(present(AutoApprove::restoreFolder() / "claude.restored")) << "the script may still need them";

    // The next attempt redoes only Claude Code: Codex's config is no longer ours to change.
    fs::remove(claudeFile());
    writeText(claudeFile(), on);
    // This line is exactly one of ours, so turnOff would remove it if it still looked at Codex. It
    // stays because codexTouched is false by now.
    writeText(codexFile(), "approval_policy = \"never\"\n");
    EXPECT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_EQ(claudeJson(), Json({{"permissions", {{"defaultMode", "plan"}}}}));
    EXPECT_EQ(readText(codexFile()), "approval_policy = \"never\"\n");
    EXPECT_TRUE(off());
}

TEST_F(ApproveSwitch, AnUnreadableRecordPutsBothBackWithNothingInPlaceOfOurs)
{
    setFiles(R"({"permissions": {"defaultMode": "plan"}, "model": "opus"})", "approval_policy = \"on-request\"\n");
    AutoApprove::turnOn(Ends::work);
    // The flags are fine, but the unknown end makes the whole record unreadable, and with it the
    // previous values are lost to turnOff.
    writeText(AutoApprove::journalFile(), R"({"claudeTouched": true, "codexTouched": true, "ends": "soon"})");
    EXPECT_EQ(failureOf(AutoApprove::turnOff), "");
    // Our values are taken out and "plan" does not return; "permissions" goes too, as nothing is
    // left in it. The Codex config is left empty for the same reason: both of its lines were ours.
    EXPECT_EQ(claudeJson(), Json({{"model", "opus"}}));
    EXPECT_EQ(readText(codexFile()), "");
    EXPECT_TRUE(off());
}

TEST_F(ApproveSwitch, DeletedFilesCountAsPutBack)
{
    setFiles(R"({"model": "opus"})", "model = \"o3\"\n");
    AutoApprove::turnOn(Ends::manual);
    // Deletes both files while it is on, as the person might. Turning off must not create them
    // again just to put values back.
    setFiles(std::nullopt, std::nullopt);
    EXPECT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_FALSE(present(claudeFile()));
    EXPECT_FALSE(present(codexFile()));
    EXPECT_TRUE(off());

    // Nothing on: nothing to do.
    EXPECT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_FALSE(present(claudeFile()));
}

TEST_F(ApproveSwitch, TheCodexConfigTurnedOnIsTheOnePutBack)
{
    const fs::path elsewhere = home.path() / "work codex";
    {
        // Relative, as a shell may set it: the record names the file it meant then.
        ASSERT_EQ(::chdir(home.path().c_str()), 0);
        // Ends with the block, so at turnOff CODEX_HOME no longer names this folder and the path
        // in the record is the one way to find it.
        ScopedEnv set("CODEX_HOME", "work codex");
        writeText(elsewhere / "config.toml", "model = \"o3\"\n");
        AutoApprove::turnOn(Ends::manual);
        EXPECT_EQ(AutoApprove::readJournal()->codexPath, (elsewhere / "config.toml").string());
        EXPECT_EQ(readText(elsewhere / "config.toml"),
                  "sandbox_mode = \"danger-full-access\"\napproval_policy = \"never\"\nmodel = \"o3\"\n");
    }
    // With another working directory a relative path in the record would lead to the wrong place,
    // so this shows that the full path was kept.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_EQ(readText(elsewhere / "config.toml"), "model = \"o3\"\n");
    // Had turnOff looked at the default place, the folder could have appeared here.
    EXPECT_FALSE(present(home.path() / ".codex"));

    // A record of an older kind, without the path, puts back the config that CODEX_HOME names now.
    writeText(codexFile(), "approval_policy = \"never\"\nmodel = \"o3\"\n");
    // A fresh Journal has no path and no previous values but counts Codex as touched, so the
    // approval line, which is exactly ours, is removed and nothing takes its place.
    ASSERT_TRUE(AutoApprove::save(Journal{}));
    EXPECT_EQ(failureOf(AutoApprove::turnOff), "");
    EXPECT_EQ(readText(codexFile()), "model = \"o3\"\n");
}

TEST_F(ApproveSwitch, TheWatchdogsCopiesAreWhatOffWritesForTheRealFiles)
{
    // Claude Code's settings live elsewhere behind a link and are shared with the group; Codex's config is private.
    const fs::path dotfiles = home.path() / "dotfiles/claude settings.json";
    writeText(dotfiles, R"({"model": "opus", "permissions": {"defaultMode": "plan"}})", fs::perms(0640));
    fs::create_directories(claudeFile().parent_path());
    fs::create_symlink("../dotfiles/claude settings.json", claudeFile());
    writeText(codexFile(), "model = \"o3\"\n", fs::perms(0600));
    // Left by a turn-off that could not delete them.
    writeText(AutoApprove::restoreFolder() / "claude.restored", "stale");
    // This sum fits the settings as they are now, beside a copy that is not theirs. Turning on
    // must replace both and not keep the pair because the names are already there.
    writeText(AutoApprove::restoreFolder() / "claude.sha", Sha256::hex(readText(dotfiles)));
    writeText(AutoApprove::restoreFolder() / "leftover", "");

    AutoApprove::turnOn(Ends::work);
    const fs::path folder = AutoApprove::restoreFolder();
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_FALSE(present(folder / "leftover"));
    std::map<std::string, std::string> copies;
    // For each agent, ".target" names the real file behind any link, ".sha" is the sum of that
    // file as it is now, turned on, and ".restored" has the mode of the real file: 0640 for Claude
    // Code's and 0600 for Codex's.
    for (const auto& [name, real, bits] : {std::tuple{"claude", dotfiles, 0640u}, std::tuple{"codex", codexFile(), 0600u}}) {
        const fs::path base = folder / name;
        EXPECT_EQ(readText(base.string() + ".target"), real.string()) << name;
        EXPECT_EQ(readText(base.string() + ".sha"), Sha256::hex(readText(real))) << name;
        EXPECT_EQ(mode(base.string() + ".target"), 0600u) << name;
        EXPECT_EQ(mode(base.string() + ".sha"), 0600u) << name;
        EXPECT_EQ(mode(base.string() + ".restored"), bits) << name;
        // Read now, because turning off deletes the folder; the loop below compares these copies
        // with what turnOff itself wrote.
        copies[real.string()] = readText(base.string() + ".restored");
    }
    EXPECT_EQ(mode(AutoApprove::journalFile()), 0600u);

    AutoApprove::turnOff();
    for (const auto& [file, copy] : copies)
        EXPECT_EQ(readText(file), copy) << file;
    // The new text went to the file behind the link; a rename over the link would have left a
    // plain file here.
    EXPECT_TRUE(fs::is_symlink(claudeFile()));
}

TEST_F(ApproveSwitch, NoCopiesOfAFileThatNoLongerHoldsWhatWasReadBack)
{
    const std::string claude = R"({"permissions": {"defaultMode": "bypassPermissions"}})";
    const std::string codex = "approval_policy = \"never\"\n";
    struct Case {
        const char* name;
        std::string claudeReadBack;
        std::optional<std::string> codexBefore;   // the line the record keeps
        bool claudeSet;
        bool codexSet;
    };
    // The agents are judged apart, so one can lose its copies while the other gets them. A single
    // space more in the text read back is enough to refuse Claude Code's. For Codex, "model = 1"
    // as the previous approval line sets no approval policy, so there is nothing valid to put
    // back.
    const Case cases[] = {
        {"both as read back", claude, std::nullopt, true, true},
        {"Claude Code's file changed since", claude + " ", std::nullopt, false, true},
        {"no put-back form for Codex", claude, "model = 1", true, false},
    };
    for (const auto& c : cases) {
        setFiles(claude, codex);
        Journal journal;
        journal.codexApproval = c.codexBefore;
        // Called directly, without turnOn, to choose what was read back. The copies of the row
        // before are still in the folder, so where none are expected the old ones must be removed
        // as well.
        AutoApprove::saveShellRestore(journal, {Json::parse(claude), c.claudeReadBack}, codex);
        // The three parts stand or fall together; a copy without its sum or its target would be of
        // no use.
        for (const auto& [name, expected] : {std::pair{"claude", c.claudeSet}, std::pair{"codex", c.codexSet}})
            for (const char* part : {".restored", ".sha", ".target"})
                EXPECT_EQ(present(AutoApprove::restoreFolder() / (name + std::string(part))), expected)
                    << c.name << ": " << name << part;
    }
}

// A switch killed at any moment, turning on or off, leaves a record from which the next turn-off (at the app's next
// start, or by `rescue`) puts both files back exactly.
TEST_F(ApproveSwitch, KilledAnywhereItIsPutBackByTheNextTurnOff)
{
    // Values that turning on replaces, in spellings of their own.
    const std::string claude = "{\n  \"model\": \"opus\",\n  \"permissions\": {\n    \"defaultMode\": \"\\u0070lan\"\n  },\n"
                               "  \"skipDangerousModePermissionPrompt\": 0e0\n}\n";
    const std::string codex = "model = \"o3\"\napproval_policy = \"on-request\"\n";
    setFiles(claude, codex);
    for (int round = 0; round < 25; ++round) {
        // Going on and off without a pause lets the kill fall in either direction or between the
        // two. If it falls while everything is off, the turnOff below finds no record and has
        // nothing to do, which is no failure.
        ASSERT_TRUE(killedWhileRepeating(round, [] {
            AutoApprove::turnOn(Ends::manual);
            AutoApprove::turnOff();
        })) << "the switch kept working until killed";

        EXPECT_EQ(failureOf(AutoApprove::turnOff), "") << round;
        EXPECT_EQ(readText(claudeFile()), claude) << round;
        EXPECT_EQ(readText(codexFile()), codex) << round;
        EXPECT_TRUE(off()) << round;
    }
}

} // namespace
} // namespace quorvello
