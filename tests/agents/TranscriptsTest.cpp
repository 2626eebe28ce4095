// Transcript folders: generated trees whose every entry is dated by the test.
#include "agents/Transcripts.h"

#include "agents/AgentWatcher.h"
#include "core/IsoTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::writeText;

const Time t0 = *IsoTime::parse("2024-01-01T00:00:00Z");

// Dates the entry itself, a link included.
void date(const fs::path& entry, Time time)
{
    const auto since = time.time_since_epoch();
    // utimensat takes whole seconds and the nanoseconds left over. The cast rounds towards zero,
    // so a time before 1970 with a fraction would give negative nanoseconds, which the call
    // refuses.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec at = {seconds.count(), std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()};
    const timespec both[2] = {at, at};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), both, AT_SYMLINK_NOFOLLOW), 0) << entry;
}

// Dates every entry under the folder, hidden ones and links included.
void dateAll(const fs::path& folder, Time time)
{
    // The iterator does not enter folders behind links, so what a link points to keeps its dates.
    // The folder passed in is not dated either.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        date(entry.path(), time);
}

// The budget comes back reduced by the entries examined, so a caller must refill it before the
// next walk.
std::optional<Time> newest(const fs::path& folder, int& budget)
{
    return Transcripts::newest(folder.string(), Transcripts::depth, budget);
}

const AgentKind& kind(std::string_view id)
{
    // The id must be a known one: for another, find gives the end, which may not be dereferenced.
    return *std::ranges::find(AgentKind::all(), id, &AgentKind::id);
}

TEST(Transcripts, AKindChangesOnlyWhenALaterLookFindsSomethingNewer)
{
    testing::TempHome home;
    AgentWatcher watcher{2s};
    const fs::path projects = home.path() / ".claude/projects";
    const fs::path sessions = home.path() / ".codex/sessions";
    EXPECT_FALSE(watcher.transcriptsChanged(kind("claude-code"))) << "no folder yet";
    EXPECT_FALSE(watcher.transcriptsChanged(kind("cursor-agent"))) << "no folders at all";

    writeText(projects / "app/session.jsonl", "{}\n");
    writeText(sessions / "2025/03/01/rollout.jsonl", "{}\n");
    // Fresh files carry the current time, far past t0. Unless they are dated before the first
    // look, that look would record the current time, and the t0 + 5s below would count as older.
    dateAll(projects, t0);
    dateAll(sessions, t0);
    EXPECT_FALSE(watcher.transcriptsChanged(kind("claude-code"))) << "the first look only records";
    EXPECT_FALSE(watcher.transcriptsChanged(kind("codex")));
    date(projects / "app/session.jsonl", t0 + 5s);
    date(sessions / "2025/03/01/rollout.jsonl", t0 + 5s);
    EXPECT_TRUE(watcher.transcriptsChanged(kind("claude-code")));
    EXPECT_TRUE(watcher.transcriptsChanged(kind("codex"))) << "four levels down";
    EXPECT_FALSE(watcher.transcriptsChanged(kind("claude-code"))) << "nothing written since";

    // The look at the missing folder reports nothing and leaves the record at t0 + 5s. The file at
    // t0 - 1h is older than that, yet its time is stored, so t0 + 1s then counts as newer although
    // it lies before t0 + 5s.
    fs::remove_all(projects);
    EXPECT_FALSE(watcher.transcriptsChanged(kind("claude-code")));
    writeText(projects / "app/old.jsonl", "{}\n");
    dateAll(projects, t0 - 1h);
    EXPECT_FALSE(watcher.transcriptsChanged(kind("claude-code"))) << "older than the kept record";
    date(projects / "app/old.jsonl", t0 + 1s);
    EXPECT_TRUE(watcher.transcriptsChanged(kind("claude-code")))
        << "judged against the earlier time stored at the previous look, not the one before";
}

TEST(Transcripts, TheWalkDatesFiveLevelsPassesHiddenEntriesFreeAndNeverFollowsALink)
{
    testing::TempDir dir;
    const fs::path top = dir / "sessions";
    const fs::path fifth = top / "1/2/3/4/5";
    writeText(fifth / "6.jsonl", "{}\n");
    writeText(top / ".git/HEAD", "ref\n");
    writeText(top / ".DS_Store", "");
    writeText(dir / "elsewhere/new.jsonl", "{}\n");
    fs::create_directory_symlink(dir / "elsewhere", top / "1/link");
    dateAll(top, t0);
    // Each thing the walk must leave out gets a later date than the one before: 2s for the sixth
    // level, 3s for hidden entries, 4s behind the link. A wrong result thus tells which limit gave
    // way.
    date(fifth, t0 + 1s);
    date(fifth / "6.jsonl", t0 + 2s);
    date(top / ".git", t0 + 3s);
    date(top / ".git/HEAD", t0 + 3s);
    date(top / ".DS_Store", t0 + 3s);
    dateAll(dir / "elsewhere", t0 + 4s);

    int budget = 6;
    EXPECT_EQ(newest(top, budget), t0 + 1s) << "the fifth level's folder is dated but not opened; hidden entries and "
                                               "what the link points to are not seen";
    EXPECT_EQ(budget, 0) << "1, 2, 3, 4, 5 and the link; hidden entries cost nothing";

    writeText(top / "1/2/3/4/later.jsonl", "{}\n");
    date(top / "1/2/3/4/later.jsonl", t0 + 5s);
    // Adding the file gave its folder the current time, which would be the newest. Dating the
    // folder back leaves later.jsonl, itself on the fifth level, to decide.
    date(top / "1/2/3/4", t0);
    budget = Transcripts::budget;
    EXPECT_EQ(newest(top, budget), t0 + 5s);
    budget = Transcripts::budget;
    EXPECT_EQ(newest(dir / "missing", budget), std::nullopt);
}

TEST(Transcripts, AWalkExaminesNoMoreEntriesThanItsBudget)
{
    testing::TempDir dir;
    const fs::path top = dir / "projects";
    fs::create_directory(top);
    for (int i = 0; i < Transcripts::budget + 10; ++i)
        writeText(top / (std::to_string(i) + ".jsonl"), "");
    // Dated in listing order, so that the entries past the cut are the newest.
    int listed = 0;
    for (const auto& entry : fs::directory_iterator(top))
        date(entry.path(), t0 + std::chrono::seconds(listed++));
    int budget = Transcripts::budget;
    // The walk takes listing places 0 to budget - 1, and each place is dated that many seconds
    // after t0, so any of the ten entries past the cut would show as a later time.
    EXPECT_EQ(newest(top, budget), t0 + std::chrono::seconds(Transcripts::budget - 1));
    EXPECT_EQ(budget, 0);
}

// An entry dated too far out for a time point (touched to the year 2400) dates nothing; the walk goes on past it.
TEST(Transcripts, AnEntryDatedBeyondWhatATimeHoldsIsPassedOver)
{
    testing::TempDir dir;
    const fs::path top = dir / "projects";
    writeText(top / "app/session.jsonl", "{}\n");
    writeText(top / "app/far.jsonl", "{}\n");
    dateAll(top, t0);
    // One second past the other entry's t0, so the result shows that this file was read whichever
    // of the two is listed first.
    date(top / "app/session.jsonl", t0 + 1s);
    if (!testing::dateAt(top / "app/far.jsonl", 13569465600LL))
        GTEST_SKIP() << "the file system keeps no time that far out";
    int budget = Transcripts::budget;
    EXPECT_EQ(newest(top, budget), t0 + 1s);
}

} // namespace
} // namespace quorvello
