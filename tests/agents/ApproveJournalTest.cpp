/*
 * Checks how a Journal turns into JSON and back, first in memory through fromJson and toJson, then
 * on disk through save, readJournal and isOn. The first test builds one full record with the
 * Journal expected from it, then trims, ages or spoils copies of that JSON and sees whether the
 * result still matches or is refused. The second starts from an empty temporary home and follows
 * the record file from absent to saved, damaged and impossible to write.
 */
#include "agents/ApproveJournal.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvello {
namespace {

using namespace testing;
using AutoApprove::Ends;
using AutoApprove::Journal;

Time at(double seconds)
{
    return fromUnixSeconds(seconds);
}

TEST(ApproveJournal, ReadsEachFieldOnlyWithItsType)
{
    // The half seconds can be held exactly in a double, so the times can be compared with == after
    // a round trip, without a tolerance.
    const Json full = {
        {"claudePermissions", 5},      {"claudeSkip", "yes"},
        {"claudeTexts", {{"/permissions", "5e0"}, {"", " \n"}}},
        {"claudeTouched", true},       {"codexApproval", "approval_policy='on-request' # mine"},
        {"codexSandbox", "sandbox_mode = \"read-only\""},
        {"codexTouched", false},       {"codexPath", "/home/ann/work codex/config.toml"},
        {"ends", "time"},              {"endsAt", 1700028800.5},
        {"sawWork", true},             {"since", 1700000000.5},
        {"problem", "It failed."},     {"futureKey", {1, 2}},
    };
    Journal expected;
    expected.claudePermissions = 5;
    expected.claudeSkip = "yes";
    expected.claudeTexts = {{"/permissions", "5e0"}, {"", " \n"}};
    expected.claudeTouched = true;
    expected.codexApproval = "approval_policy='on-request' # mine";
    expected.codexSandbox = "sandbox_mode = \"read-only\"";
    expected.codexTouched = false;
    expected.codexPath = "/home/ann/work codex/config.toml";
    expected.ends = Ends::time;
    expected.endsAt = at(1700028800.5);
    expected.sawWork = true;
    expected.since = at(1700000000.5);
    expected.problem = "It failed.";
    EXPECT_EQ(Journal::fromJson(full), expected) << "unknown keys are passed over";
    EXPECT_EQ(Journal::fromJson(expected.toJson()), expected);

    // Every optional field may be missing or null; the touched flags may not. Claude Code's values before are
    // whatever was there, null too.
    Json bare = {{"claudeTouched", false}, {"codexTouched", true}};
    // claudeTouched is the one field set here, so the match with `bare` also rests on a fresh
    // Journal having codexTouched true.
    Journal flags;
    flags.claudeTouched = false;
    EXPECT_EQ(Journal::fromJson(bare), flags);
    EXPECT_EQ(flags.toJson(), bare) << "nothing written as null";
    for (const auto& [key, value] : full.items())
        if (!key.ends_with("Touched"))
            bare[key] = nullptr;
    // These two fields tell a null from a missing key, as null may be what the person had there.
    // The other optional fields read null as missing, so nothing else in `flags` changes.
    flags.claudePermissions = Json(nullptr);
    flags.claudeSkip = Json(nullptr);
    EXPECT_EQ(Journal::fromJson(bare), flags);
    EXPECT_EQ(Journal::fromJson(flags.toJson()), flags);

    // A record written before "permissions" was kept whole: its "defaultMode" when it was a text, and no texts.
    Json older = full;
    older.erase("claudePermissions");
    older.erase("claudeTexts");
    expected.claudeTexts = {};
    older["claudeMode"] = "plan";
    older["claudeSkip"] = false;
    // The old key is read into the new field's shape: "plan" becomes {"defaultMode": "plan"}.
    expected.claudePermissions = Json{{"defaultMode", "plan"}};
    expected.claudeSkip = false;
    EXPECT_EQ(Journal::fromJson(older), expected);

    for (const Ends ends : allCases<Ends>()) {
        Journal journal;
        journal.ends = ends;
        EXPECT_EQ(Journal::fromJson(journal.toJson()), journal);
    }

    // Each pair sets one key in a copy of the full record, so a refusal can only come from that
    // key. Texts for "ends" must match in case too ("Work" fails), and 0 does not pass for a
    // Boolean.
    const std::pair<const char*, Json> wrong[] = {
        {"claudeMode", 1},        {"claudeTouched", nullptr},
        {"claudeTexts", "5"},     {"claudeTexts", {{"/permissions", 5}}},
        {"claudeTouched", "yes"}, {"codexApproval", true}, {"codexSandbox", {"x"}}, {"codexTouched", 0},
        {"codexPath", 7},         {"ends", "Work"},        {"ends", "never"},       {"ends", 1},
        {"endsAt", "1700000000"}, {"sawWork", "no"},       {"since", false},        {"problem", {{"a", 1}}},
    };
    for (const auto& [key, value] : wrong) {
        Json journal = full;
        journal[key] = value;
        EXPECT_EQ(Journal::fromJson(journal), std::nullopt) << key << " " << value;
    }
    // A missing flag makes the record unreadable; the default of a fresh Journal is not used in
    // its place.
    for (const char* flag : {"claudeTouched", "codexTouched"}) {
        Json journal = full;
        journal.erase(flag);
        EXPECT_EQ(Journal::fromJson(journal), std::nullopt) << flag;
    }
    for (const Json& notAnObject : {Json::array(), Json("x"), Json()})
        EXPECT_EQ(Journal::fromJson(notAnObject), std::nullopt);
}

TEST(ApproveJournal, IsSavedPrivateAndReadBackWhole)
{
    TempHome home;
    // With no file it is off and there is nothing to read. The damaged texts below part the two
    // answers: on, yet nothing to read.
    EXPECT_FALSE(AutoApprove::isOn());
    EXPECT_EQ(AutoApprove::readJournal(), std::nullopt);

    Journal journal;
    journal.claudePermissions = Json{{"defaultMode", "default"}};
    journal.codexPath = "/x/config.toml";
    journal.ends = Ends::work;
    journal.since = at(1700000000);
    journal.endsAt = at(1700086400);
    ASSERT_TRUE(AutoApprove::save(journal));
    EXPECT_TRUE(AutoApprove::isOn());
    EXPECT_EQ(AutoApprove::readJournal(), journal);
    struct stat status {};
    ASSERT_EQ(::stat(AutoApprove::journalFile().c_str(), &status), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so 0600 means read and write for
    // the owner and nothing more.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(Json::parse(readText(AutoApprove::journalFile())), journal.toJson());
    EXPECT_EQ(readText(AutoApprove::journalFile()).find('\n'), std::string::npos) << "one compact line";

    // A record that does not read is still a record: on, but unreadable.
    for (const std::string damaged : {"", "{", "[]", R"({"claudeTouched": true, "codexTouched": true, "ends": "x"})"}) {
        // The last text has both flags right and fails by its "ends" alone.
        writeText(AutoApprove::journalFile(), damaged);
        EXPECT_TRUE(AutoApprove::isOn()) << damaged;
        EXPECT_EQ(AutoApprove::readJournal(), std::nullopt) << damaged;
    }

    // A state folder that cannot take the file.
    std::filesystem::remove(AutoApprove::journalFile());
    // A folder with something in it can be neither opened for writing nor replaced by renaming a
    // file over it, and this holds for root too. The file has to go first, as no folder can be
    // made where a file stands.
    std::filesystem::create_directories(AutoApprove::journalFile() / "in the way");
    EXPECT_FALSE(AutoApprove::save(journal));
}

} // namespace
} // namespace quorvello
