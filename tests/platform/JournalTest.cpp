/*
 * Runs Journal against real child processes and a temporary home, covering what it writes, what it
 * reads back, and which processes it stops, slows, resumes or leaves alone. Entries are built by
 * entryFor while the process still runs, saved or carried out, and later undone; the tests then
 * compare the files on disk with the children's actual state. The journal proper, touched.json,
 * holds paused and slowed entries alike, while resume-pids lists paused ones as plain lines. An
 * entry matches a process by pid, start and path together, so many tests change one of these and
 * expect the process to be left alone.
 */
#include "platform/Journal.h"

#include "platform/Priority.h"
#include "platform/Procs.h"
#include "platform/StateFiles.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;
using testing::readText;
using testing::TempDir;
using testing::TempHome;
using testing::writeText;

// The journal entry of a running process, as the engine makes it.
Touched entryFor(pid_t pid, bool paused)
{
    // value() throws when the process is gone, so a test that needs an exited process takes its
    // entry before the kill.
    return {pid, Procs::startTime(pid).value(), Procs::path(pid).value(), paused};
}

bool slowed(pid_t pid)
{
    // Looks at the main thread's policy. For a pid that no longer exists the call gives -1, which
    // reads as not slowed.
    return ::sched_getscheduler(pid) == SCHED_IDLE;
}

// gtest builds a new fixture object for each test, so each has its own TempHome and starts without
// journal files.
class JournalTest : public ::testing::Test {
protected:
    // Worked out on each call instead of held in a constant, so the path is asked for after the
    // fixture's home is in place.
    static fs::path touched() { return StateFiles::file("touched.json"); }
    static fs::path resumePids() { return StateFiles::file("resume-pids"); }

    TempHome home;
};

// Saves three shrinking lists in turn, showing that each save replaces the whole state instead of
// adding to it.
TEST_F(JournalTest, SavingWritesTheScriptsListAndRemovesWhatIsEmpty)
{
    const Touched mail{812, 1'700'000'000'000'000, "/Applications/Mail.app/Contents/MacOS/Mail", true};
    // Not paused, so it belongs in the journal but has no line in the script's list.
    const Touched build{901, 1'700'000'000'500'000, "/usr/bin/clang", false};

    ASSERT_TRUE(Journal::save({mail, build}));
    EXPECT_EQ(readText(resumePids()), "812\t/Applications/Mail.app/Contents/MacOS/Mail\n");
    const auto written = JsonText::parse(readText(touched()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 2u);
    // Compares the whole object, so an added field fails the test just as a changed one does.
    EXPECT_EQ((*written)[0], Json::parse(R"({"pid": 812, "start": 1700000000000000,
        "path": "/Applications/Mail.app/Contents/MacOS/Mail", "paused": true})"));
    EXPECT_EQ(Journal::load(), (std::vector<Touched>{mail, build}));

    // With mail gone no paused entry is left, and the list file is deleted instead of being left
    // behind empty.
    ASSERT_TRUE(Journal::save({build}));
    EXPECT_FALSE(fs::exists(resumePids())) << "no paused entry";
    EXPECT_EQ(Journal::load(), std::vector<Touched>{build});

    ASSERT_TRUE(Journal::save({}));
    EXPECT_FALSE(fs::exists(resumePids()));
    EXPECT_FALSE(fs::exists(touched()));
    EXPECT_EQ(Journal::load(), std::vector<Touched>{}) << "no journal is an empty one";
}

// The script's list is written before the journal; when the journal cannot be written it is put back as it was, so
// it never names a process that was not paused.
TEST_F(JournalTest, AJournalThatCannotBeWrittenLeavesTheScriptsListAsItWas)
{
    // These pids and starts are made up: save records entries as given without looking for the
    // processes.
    const Touched mail{812, 1, "/Applications/Mail.app/Contents/MacOS/Mail", true};
    const Touched notes{813, 1, "/Applications/Notes.app/Contents/MacOS/Notes", true};
    ASSERT_TRUE(Journal::save({mail}));
    const std::string before = readText(resumePids());
    // touched.json cannot be replaced while a folder with content stands in its place.
    std::filesystem::remove(touched());
    writeText(touched() / "blocker", "");
    // Both entries are paused, so a list written for this save would have two lines; finding the
    // one-line text again shows it was put back.
    EXPECT_FALSE(Journal::save({mail, notes}));
    EXPECT_EQ(readText(resumePids()), before);

    // The second round starts with no list at all, so putting it back as it was means removing the
    // one just written.
    std::filesystem::remove_all(touched());
    std::filesystem::remove(resumePids());
    writeText(touched() / "blocker", "");
    EXPECT_FALSE(Journal::save({notes}));
    EXPECT_FALSE(std::filesystem::exists(resumePids()));
}

TEST_F(JournalTest, APathThatBreaksTheLineStaysOutOfTheScriptsList)
{
    // The list has one "pid, tab, path" record per line, and this newline would split the record
    // in two. JSON escapes it, so the entry is still complete in the journal and can be undone
    // from there.
    const Touched odd{700, 1, "/tmp/two\nlines", true};
    const Touched mail{812, 1, "/Applications/Mail.app/Contents/MacOS/Mail", true};
    ASSERT_TRUE(Journal::save({odd, mail}));
    EXPECT_EQ(readText(resumePids()), "812\t/Applications/Mail.app/Contents/MacOS/Mail\n");
    EXPECT_EQ(Journal::load(), (std::vector<Touched>{odd, mail}));
}

TEST_F(JournalTest, UndoResumesPausedAndUnslowsSlowedChildrenRecordedBeforeTheChange)
{
    ChildProcess paused, slow;
    // Both entries are taken while the children still run normally, the order a crash needs: what
    // is about to change is on disk first.
    const std::vector<Touched> entries = {entryFor(paused.pid(), true), entryFor(slow.pid(), false)};
    ASSERT_TRUE(Journal::save(entries));
    ASSERT_EQ(Journal::load(), entries) << "recorded before the change";
    paused.stop();
    // Priority::slow refuses a process it could not put back, so this step needs the privilege to
    // raise it again.
    ASSERT_TRUE(Priority::slow(slow.pid()));
    ASSERT_TRUE(slowed(slow.pid()));

    // undo returns the entries that still need undoing; an empty result means both were dealt
    // with.
    EXPECT_TRUE(Journal::undo(*Journal::load()).empty());
    EXPECT_TRUE(paused.resumes());
    EXPECT_FALSE(slowed(slow.pid()));
}

// Covers three ways an entry can go stale: same pid with another start, same pid with another
// path, and no process at all.
TEST_F(JournalTest, AProcessThatIsGoneOrWasReplacedIsDroppedWithoutASignal)
{
    ChildProcess reused, control, gone;
    reused.stop();
    control.stop();
    Touched restarted = entryFor(reused.pid(), true);
    // One unit off is enough: the start must match exactly, or a reused pid would be taken for the
    // old process.
    restarted.start += 1;
    Touched otherProgram = entryFor(reused.pid(), true);
    otherProgram.path = "/usr/bin/other";
    // Taken before the kill, since entryFor cannot read a process that has exited.
    const Touched exited = entryFor(gone.pid(), true);
    gone.kill();

    // Stale entries are dropped, not handed back, because there is nothing left to undo for them.
    EXPECT_TRUE(Journal::undo({restarted, otherProgram, exited}).empty());
    // A signal sent to the first child would have arrived by the time the second one, resumed after it, runs.
    ASSERT_TRUE(Journal::undo({entryFor(control.pid(), true)}).empty());
    ASSERT_TRUE(control.resumes());
    // "T" is the kernel's letter for a stopped process, so no SIGCONT reached it.
    EXPECT_EQ(reused.state(), "T");
}

TEST_F(JournalTest, AChangeIsMadeOnlyToTheRecordedProcessNeverToTheFirstOrThisOne)
{
    ChildProcess paused, slow, replaced, stoppedElsewhere;
    // Stopped by someone else beforehand. Were it accepted as paused, a later undo would resume a
    // process that the journal had not stopped.
    stoppedElsewhere.stop();
    Touched otherProcess = entryFor(replaced.pid(), true);
    otherProcess.start += 1;
    // Without root the executable of pid 1 may be unreadable, hence the fallbacks; the entry has
    // to be refused either way.
    const Touched first{1, Procs::startTime(1).value_or(0), Procs::path(1).value_or("/sbin/init"), true};
    // Pid 1 is tried both as paused and as slowed, so neither kind of change slips past the check.
    const Touched refused[] = {first, {1, first.start, first.path, false}, {0, 0, "/kernel", true},
                               entryFor(::getpid(), true), otherProcess, entryFor(stoppedElsewhere.pid(), true)};
    for (const Touched& entry : refused)
        EXPECT_FALSE(Journal::carryOut(entry)) << entry.pid << (entry.paused ? " paused" : " slowed");

    ASSERT_TRUE(Journal::carryOut(entryFor(paused.pid(), true)));
    // A stop signal takes effect asynchronously, so the state is polled instead of read once.
    ASSERT_TRUE(eventually([&] { return paused.state() == "T"; }));
    // The false result alone would not show that the check comes before the signal.
    EXPECT_FALSE(replaced.stopSent());
    // Slowing needs the means to undo it, which root has.
    EXPECT_EQ(Journal::carryOut(entryFor(slow.pid(), false)), ::geteuid() == 0);
    EXPECT_EQ(slowed(slow.pid()), ::geteuid() == 0);
}

// At namespace scope because the handler must be a lambda without captures to convert to a
// function pointer.
int continuedSignals = 0;

TEST_F(JournalTest, ThisProcessIsNeverSignalledAndStaysRecorded)
{
    struct sigaction counting{}, previous{};
    // SIGCONT does nothing visible to a running process by default; counting it in a handler makes
    // a stray one show up.
    counting.sa_handler = [](int) { ++continuedSignals; };
    ASSERT_EQ(::sigaction(SIGCONT, &counting, &previous), 0);

    const Touched self = entryFor(::getpid(), true);
    // The entry comes back as still to be undone instead of being dropped like a stale one.
    EXPECT_EQ(Journal::undo({self}), std::vector<Touched>{self});
    EXPECT_EQ(continuedSignals, 0);
    ::sigaction(SIGCONT, &previous, nullptr);
}

TEST_F(JournalTest, AProcessWhoseExecutableWasReplacedIsStillResumed)
{
    TempDir dir;
    const fs::path program = dir / "worker";
    // A private copy, so that the executable can be replaced under the running process.
    fs::copy_file("/bin/sleep", program);
    ChildProcess worker({program.string(), "60"});
    const Touched entry = entryFor(worker.pid(), true);
    ASSERT_EQ(entry.path, program.string());
    worker.stop();

    // Updated in place: the running process's executable now shows as " (deleted)".
    fs::remove(program);
    // The old file was removed first because writing into a running executable fails with ETXTBSY;
    // the new file therefore has its own inode.
    writeText(program, "#!/bin/sh\n", fs::perms(0755));

    // The start is unchanged, and the " (deleted)" suffix must not make the path count as another
    // program.
    EXPECT_TRUE(Journal::undo({entry}).empty());
    EXPECT_TRUE(worker.resumes());
}

// The older files hold pid and path but no start, so the path is what tells a reused pid apart.
TEST_F(JournalTest, TheOlderFilesAreUndoneAndDeleted)
{
    ChildProcess paused, slow, elsewhere;
    paused.stop();
    elsewhere.stop();
    ASSERT_TRUE(Priority::slow(slow.pid()));
    const std::string sleep = Procs::path(paused.pid()).value();
    // Four lines to pass over come first: another program's path, no tab, no number, and an empty
    // line. The good record follows with a Windows line end, so one bad line must not stop the
    // reading.
    writeText(StateFiles::file("paused"), std::to_string(elsewhere.pid()) + "\t/usr/bin/other\n" + "12345\n"
                                              + "not a pid\t" + sleep + "\n\n" + std::to_string(paused.pid()) + "\t"
                                              + sleep + "\r\n");
    // This record has a plus sign before the pid and no final newline, and is still undone.
    writeText(StateFiles::file("slowed"), "+" + std::to_string(slow.pid()) + "\t" + sleep);

    Journal::undoLegacyFiles();
    EXPECT_TRUE(paused.resumes());
    EXPECT_FALSE(slowed(slow.pid()));
    EXPECT_EQ(elsewhere.state(), "T") << "its pid runs another program";
    EXPECT_FALSE(fs::exists(StateFiles::file("paused")));
    EXPECT_FALSE(fs::exists(StateFiles::file("slowed")));
}

TEST_F(JournalTest, RecoveryUndoesTheJournalAndKeepsWhatIsLeft)
{
    ChildProcess paused;
    paused.stop();
    Touched restarted = entryFor(paused.pid(), true);
    restarted.start -= 1;
    // This process is never resumed: its entry stays. As a slowed one it is already normal.
    const Touched selfPaused = entryFor(::getpid(), true);
    // Of these four, the first is resumed, the second is already normal, the third has the wrong
    // start and is dropped, and the last stays.
    ASSERT_TRUE(Journal::save({entryFor(paused.pid(), true), entryFor(::getpid(), false), restarted, selfPaused}));
    // Even an empty older file is deleted, which shows that recovery handles those files as well.
    writeText(StateFiles::file("paused"), "");

    const auto recovery = Journal::recover();
    EXPECT_TRUE(paused.resumes());
    EXPECT_EQ(recovery.left, std::vector<Touched>{selfPaused});
    EXPECT_FALSE(recovery.damaged);
    // One entry left is enough to make the recovery incomplete, although nothing was damaged.
    EXPECT_FALSE(recovery.complete());
    EXPECT_EQ(Journal::load(), std::vector<Touched>{selfPaused});
    EXPECT_FALSE(fs::exists(StateFiles::file("paused")));
}

TEST_F(JournalTest, ADamagedJournalIsKeptAndThePausedProcessesResumedFromTheScriptsList)
{
    ChildProcess paused, elsewhere;
    paused.stop();
    elsewhere.stop();
    ASSERT_TRUE(Journal::save({entryFor(paused.pid(), true)}));
    // The added record pairs a live, stopped pid with a path that is not its own; without a start
    // in the list, the path has to rule it out.
    const std::string list = std::to_string(elsewhere.pid()) + "\t/usr/bin/other\n" + readText(resumePids());
    writeText(resumePids(), list);
    // JSON cut off in the middle, as a write that was interrupted would leave it.
    writeText(touched(), "[{\"pid\": ");

    const auto recovery = Journal::recover();
    EXPECT_TRUE(recovery.damaged);
    EXPECT_FALSE(recovery.complete());
    EXPECT_TRUE(paused.resumes());
    EXPECT_EQ(elsewhere.state(), "T");
    // Both files stay byte for byte as they were, even though the paused child was resumed.
    EXPECT_EQ(readText(touched()), "[{\"pid\": ");
    EXPECT_EQ(readText(resumePids()), list);
    // No value at all, unlike the empty list that load gives when there is no journal.
    EXPECT_FALSE(Journal::load());
}

} // namespace
} // namespace quorvello
