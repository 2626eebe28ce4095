// "Approve everything" left on by an app that was then deleted: the watchdog script that the app installed puts the
// agents' settings back by itself, from the copies that turning on left, run by dash as launchd runs it.
#include "InstalledApp.h"

#include "agents/ApproveRestoreFiles.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"
#include "platform/Setup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace testing;

unsigned mode(const fs::path& file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class ApproveWatchdog : public ::testing::Test {
protected:
    ApproveWatchdog()
    {
        // Claude Code's settings kept elsewhere behind a link, shared with the group; bits that launchd's usual
        // umask would take from a new file. Blank: turning on fills them.
        writeText(dotfiles, blank, fs::perms(0660));
        fs::create_directories(AutoApprove::claudeSettingsFile().parent_path());
        fs::create_symlink(dotfiles, AutoApprove::claudeSettingsFile());
        writeText(AutoApprove::codexURL(), "model = \"o3\"\napproval_policy = \"on-request\"\n", fs::perms(0664));
        Setup::installWatchdog();
    }
    ~ApproveWatchdog() override { ::umask(umask_); }

    // The script as launchd runs it, now that the app's executable is gone.
    ProgramResult runScript() const
    {
        return runProgram({"/usr/bin/dash", Setup::watchdogScriptFile().string()}, "",
                          std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"});
    }

    // The target of each set of copies, with the copy that putting back would write.
    static std::map<fs::path, std::string> copies()
    {
        std::map<fs::path, std::string> targets;
        for (const char* name : {"claude", "codex"}) {
            const fs::path base = AutoApprove::restoreFolder() / name;
            targets[readText(base.string() + ".target")] = readText(base.string() + ".restored");
        }
        return targets;
    }

    InstalledApp app;
    TempDir home{"quorvello home"};
    ScopedEnv homeVariable{"HOME", home.path().string()};
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    const fs::path dotfiles = home.path() / "dotfiles/claude settings.json";
    const std::string blank = " \n\t\n";
    const mode_t umask_ = ::umask(022);
};

TEST_F(ApproveWatchdog, TheScriptPutsBackWhatIsUnchangedAndKeepsTheRecordForTheRest)
{
    AutoApprove::turnOn(AutoApprove::Ends::work);
    const auto first = copies();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.count(dotfiles), 1u) << "the link's file";
    std::map<fs::path, unsigned> modes;
    for (const auto& [target, copy] : first) {
        modes[target] = mode(target);
        const auto shasum = runProgram({"/usr/bin/shasum", "-a", "256", target.string()});
        ASSERT_EQ(shasum.status, 0) << shasum.err;
        const fs::path digest = AutoApprove::restoreFolder() / (target == dotfiles ? "claude.sha" : "codex.sha");
        EXPECT_EQ(shasum.out.substr(0, shasum.out.find(' ')), readText(digest)) << target;
    }

    ASSERT_TRUE(fs::remove(app.executable()));
    const auto run = runScript();
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& [target, copy] : first) {
        EXPECT_EQ(readText(target), copy) << target;
        EXPECT_EQ(mode(target), modes[target]) << target;
    }
    EXPECT_TRUE(fs::is_symlink(AutoApprove::claudeSettingsFile()));
    EXPECT_EQ(readText(dotfiles), blank);
    EXPECT_EQ(readText(AutoApprove::codexURL()), "model = \"o3\"\napproval_policy = \"on-request\"\n");
    EXPECT_FALSE(fs::exists(AutoApprove::restoreFolder()));
    EXPECT_FALSE(AutoApprove::isOn());

    // On again, and Codex's config edited since: the script leaves it as edited and keeps the record for the app.
    AutoApprove::turnOn(AutoApprove::Ends::work);
    const auto second = copies();
    const std::string edited = readText(AutoApprove::codexURL()) + "model_reasoning_effort = \"high\"\n";
    writeText(AutoApprove::codexURL(), edited, fs::perms(0664));
    EXPECT_EQ(runScript().status, 0);
    EXPECT_EQ(readText(dotfiles), second.at(dotfiles));
    EXPECT_EQ(readText(AutoApprove::codexURL()), edited);
    EXPECT_TRUE(AutoApprove::isOn());
    EXPECT_TRUE(fs::exists(AutoApprove::restoreFolder() / "codex.restored"));
}

} // namespace
} // namespace quorvello
