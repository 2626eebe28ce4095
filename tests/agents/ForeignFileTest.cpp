/*
 * Replaces, reads and backs up settings files that belong to other programs, in temporary folders,
 * and checks bytes, permissions and links afterwards. The first three tests drive ForeignFile
 * directly: through links, under a condition asked just before the write, and for the backup's
 * mode. The last goes through the Codex file, where a forked child rewrites it without pause while
 * the parent stops it again and again and looks for a torn file.
 */
#include "agents/CodexConfig.h"
#include "agents/ForeignFile.h"

#include "support/Failure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Follows links, as stat does, and gives 0 for a file that can't be looked up, which no case
// expects.
unsigned mode(const fs::path& file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(ForeignFile, ReplacesTheFileALinkLeadsToAndKeepsItsPermissions)
{
    TempDir dir;
    const auto file = dir / "tool/settings.json";
    struct Case {
        const char* name;
        std::function<void()> make;
        fs::path written;   // where the bytes end up
        unsigned mode;
    };
    const Case cases[] = {
        {"new, with its folders", [] {}, file, 0600},
        {"private", [&] { writeText(file, "old", fs::perms(0600)); }, file, 0600},
        {"shared with the group", [&] { writeText(file, "old", fs::perms(0640)); }, file, 0640},
        {"relative link",
         [&] {
             writeText(dir / "dotfiles/settings.json", "old", fs::perms(0600));
             fs::create_directories(file.parent_path());
             // A relative target counts from the link's own folder, tool, not from the working
             // directory.
             fs::create_symlink("../dotfiles/settings.json", file);
         },
         dir / "dotfiles/settings.json", 0600},
        {"chain of links, the last absolute",
         [&] {
             writeText(dir / "dotfiles/real.json", "old", fs::perms(0604));
             fs::create_symlink(dir / "dotfiles/real.json", dir / "dotfiles/settings.json");
             fs::create_directories(file.parent_path());
             fs::create_symlink("../dotfiles/settings.json", file);
         },
         dir / "dotfiles/real.json", 0604},
        {"dangling link",
         [&] {
             fs::create_directories(file.parent_path());
             fs::create_symlink("../dotfiles/new/settings.json", file);
         },
         dir / "dotfiles/new/settings.json", 0600},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "tool");
        fs::remove_all(dir / "dotfiles");
        c.make();
        // Noted before the replacement, because writing over the link itself would turn it into a
        // plain file and leave its target old.
        const bool link = fs::is_symlink(file);
        ForeignFile::replace(file, "new");
        EXPECT_EQ(readText(c.written), "new") << c.name;
        EXPECT_EQ(mode(c.written), c.mode) << c.name;
        EXPECT_EQ(fs::is_symlink(file), link) << c.name;
        EXPECT_EQ(ForeignFile::read(file), (ForeignFile::Content{ForeignFile::Content::State::read, "new"})) << c.name;
    }

    fs::remove_all(dir / "tool");
    fs::create_directories(file.parent_path());
    // The link names itself, so following it never ends: replacing has to fail, and reading gives
    // unreadable, not missing.
    fs::create_symlink("settings.json", file);
    EXPECT_NE(failureOf([&] { ForeignFile::replace(file, "new"); }), "");
    EXPECT_EQ(ForeignFile::read(file).state, ForeignFile::Content::State::unreadable);
    EXPECT_EQ(ForeignFile::read(dir / "none/settings.json").state, ForeignFile::Content::State::missing);
    EXPECT_EQ(ForeignFile::read(file / "below").state, ForeignFile::Content::State::unreadable);
}

TEST(ForeignFile, AConditionalReplaceLooksAtTheFileWhenTheNewContentIsReady)
{
    TempDir dir;
    const auto file = dir / "settings.json";
    writeText(file, "read");
    std::vector<ForeignFile::Content> seen;
    const auto refuse = [&](const ForeignFile::Content& now) {
        seen.push_back(now);
        writeText(file, "theirs");   // another program writes in between
        // The file no longer matches what was handed in, so this gives false, and the other
        // program's bytes have to survive.
        return ForeignFile::read(file) == now;
    };
    EXPECT_FALSE(ForeignFile::replaceIf(file, "ours", refuse));
    EXPECT_EQ(seen, (std::vector<ForeignFile::Content>{{ForeignFile::Content::State::read, "read"}}));
    EXPECT_EQ(readText(file), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary file";

    EXPECT_TRUE(
        ForeignFile::replaceIf(file, "ours", [](const ForeignFile::Content& now) { return now.bytes == "theirs"; }));
    EXPECT_EQ(readText(file), "ours");
}

TEST(ForeignFile, ABackupTakesTheFilesPermissions)
{
    TempDir dir;
    const auto file = dir / "config.toml";
    const auto backup = dir / "config.toml.quorvello-backup";
    EXPECT_EQ(ForeignFile::backupOf(file), backup);
    writeText(backup, "older", fs::perms(0644));
    writeText(file, "keys", fs::perms(0600));
    // The text given is what gets stored, not the file's present content; the file supplies the
    // mode.
    ASSERT_TRUE(ForeignFile::keepBackup(file, "as read"));
    EXPECT_EQ(readText(backup), "as read");
    EXPECT_EQ(mode(backup), 0600u) << "an older backup's wider permissions are not kept";

    fs::permissions(file, fs::perms(0640));
    ASSERT_TRUE(ForeignFile::keepBackup(file, "again"));
    EXPECT_EQ(mode(backup), 0640u);

    fs::remove(backup);
    // A directory in the backup's place can't be replaced by a file, and the failure comes back as
    // false.
    fs::create_directory(backup);
    EXPECT_FALSE(ForeignFile::keepBackup(file, "blocked"));
}

void waitStopped(pid_t pid)
{
    // WUNTRACED makes waitpid return for a stopped child too, without waiting for its exit. The
    // signal alone isn't enough, since kill may return before the child has stopped.
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
}

// A writer killed at any moment leaves the old or the new file whole, never a mixture or nothing.
TEST(ForeignFile, AWriterKilledWhileWritingLeavesTheFileWhole)
{
    TempHome home;
    ScopedEnv codexHome("CODEX_HOME", std::nullopt);
    const auto config = AutoApprove::codexURL();
    // Over a mebibyte each, to give a stop a fair chance of falling in the middle of a write. The
    // fillers differ in every letter, so a mixture equals neither text.
    const std::string first = "x = \"" + std::string(1 << 20, 'a') + "\"\n";
    const std::string second = "x = \"" + std::string(1 << 20, 'b') + "\"\n";
    writeText(config, first);

    const pid_t writer = ::fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
        try {
            for (;;) {
                const auto text = AutoApprove::readCodex();
                // The text just read is passed along with the new one, and the two contents take
                // turns.
                AutoApprove::writeCodex(text == first ? second : first, text);
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    // Look at the file with the writer stopped, many times over, at whatever it was doing; then kill it there.
    bool whole = true;
    for (int look = 0; look < 50 && whole; ++look) {
        ::kill(writer, SIGSTOP);
        waitStopped(writer);
        const auto seen = readText(config);
        whole = seen == first || seen == second;
        ::kill(writer, SIGCONT);
        ::usleep(2000);
    }
    ::kill(writer, SIGSTOP);
    waitStopped(writer);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    EXPECT_TRUE(whole);
    // Whatever the killed writer left behind must not block the next read or the next write.
    const auto left = AutoApprove::readCodex();
    EXPECT_TRUE(left == first || left == second);
    AutoApprove::writeCodex("x = 1\n", left);
    EXPECT_EQ(readText(config), "x = 1\n");
}

} // namespace
} // namespace quorvello
