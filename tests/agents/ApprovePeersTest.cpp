/*
 * Turns the switch on and off over fixture files and lets other readers judge the results. The
 * first test pairs Codex configs with Claude Code settings, copies the files at each stage and has
 * Python parse the copies in one go after the loop. The second takes one everyday pair, keeps the
 * texts from on and off, and runs the agents themselves on them in separate homes. Copies are
 * needed because turning off rewrites the settings and removes the record and the restore folder.
 */
#include "AgentPeers.h"

#include "agents/ApproveRestoreFiles.h"
#include "agents/AutoApprove.h"
#include "agents/ClaudeSettings.h"
#include "agents/CodexConfig.h"

#include "support/Failure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

// "Approve everything" turned on and off over realistic files of both agents, checked by the agents themselves and
// by Python's readers.
namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using AutoApprove::Ends;

// The build has to define this macro as the path of the fixture folder.
const fs::path fixtures = QUORVELLO_AGENT_FIXTURES;

std::vector<fs::path> corpus(const char* folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fixtures / folder))
        files.push_back(entry.path());
    // A directory is listed in no set order. Sorting makes the pairs below, and the list of
    // configs turned on, the same in each run.
    std::sort(files.begin(), files.end());
    return files;
}

class ApprovePeers : public ::testing::Test {
protected:
    // Keeps a copy of the file as it is now, for Python to read.
    void keep(const fs::path& file, const std::string& as)
    {
        // copy_file throws when the target exists, so each `as` must be new within a test. Callers
        // take the path of the copy from kept.back().
        kept.push_back(results / as);
        fs::copy_file(file, kept.back());
    }

    TempHome home;
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    TempDir results;
    std::vector<fs::path> kept;
};

TEST_F(ApprovePeers, OnThenOffLeavesEveryConfigAsItWas)
{
    const auto configs = corpus("codex");
    const auto settings = corpus("claude");
    std::vector<fs::path> toml, json;
    std::vector<std::string> turnedOn;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const fs::path& config = configs[i];
        // Settings are used again in turn when there are fewer of them than configs: with 3, the
        // config at index 4 gets the one at index 1. The folder must not be empty, or this divides
        // by zero.
        const fs::path& claude = settings[i % settings.size()];
        const std::string label = config.filename().string() + " with " + claude.filename().string();
        const std::string original = readText(config);
        writeText(AutoApprove::codexURL(), original);
        writeText(AutoApprove::claudeSettingsFile(), readText(claude));

        // The configs that the line editor would misread are refused and rolled back; the others are turned on.
        if (failureOf([] { AutoApprove::turnOn(Ends::work); }).empty()) {
            const std::string name = config.stem().string();
            turnedOn.push_back(name);
            // These copies have to be made before turnOff, which deletes the folder and the
            // record.
            const fs::path restore = AutoApprove::restoreFolder();
            keep(AutoApprove::codexURL(), name + "-on.toml");
            toml.push_back(kept.back());
            keep(restore / "codex.restored", name + "-restored.toml");
            toml.push_back(kept.back());
            keep(AutoApprove::claudeSettingsFile(), name + "-on.json");
            json.push_back(kept.back());
            keep(restore / "claude.restored", name + "-restored.json");
            json.push_back(kept.back());
            keep(AutoApprove::journalFile(), name + "-record.json");
            json.push_back(kept.back());
            EXPECT_EQ(failureOf(AutoApprove::turnOff), "") << label;
            keep(AutoApprove::claudeSettingsFile(), name + "-off.json");
            json.push_back(kept.back());
        }
        // Outside the branch on purpose: a refused config must leave it off and both files
        // unchanged as well.
        EXPECT_FALSE(AutoApprove::isOn()) << label;
        EXPECT_EQ(readText(AutoApprove::codexURL()), original) << label;
        EXPECT_EQ(readText(AutoApprove::claudeSettingsFile()), readText(claude)) << label << ": every byte";
    }
    // Naming the configs keeps the test from passing when too many are refused, which would leave
    // little or nothing for the readers below. The order is that of the sorted corpus.
    EXPECT_EQ(turnedOn, (std::vector<std::string>{"empty", "everyday", "fresh", "multiline", "quoted", "windows"}));

    const auto tomlDocuments = parsedByTomllib(toml);
    for (std::size_t i = 0; i < toml.size(); ++i) {
        const auto& document = tomlDocuments[i];
        EXPECT_FALSE(document.contains("error")) << toml[i] << ": " << document;
        // The "-restored.toml" copies need only parse; those from while it was on must also hold
        // our values at the top level, outside any table.
        if (toml[i].string().ends_with("-on.toml")) {
            EXPECT_EQ(document.value("approval_policy", ""), "never") << toml[i];
            EXPECT_EQ(document.value("sandbox_mode", ""), "danger-full-access") << toml[i];
        }
    }
    const auto jsonDocuments = parsedByPythonJson(json);
    for (std::size_t i = 0; i < json.size(); ++i)
        EXPECT_EQ(jsonDocuments[i], Json::parse(readText(json[i]))) << json[i];
}

TEST_F(ApprovePeers, TheAgentsReadOurValuesAndThenTheirOwnAgain)
{
    if (!canCutNetwork())
        GTEST_SKIP() << "cutting the agents off the network needs root";
    writeText(AutoApprove::codexURL(), readText(fixtures / "codex/everyday.toml"));
    writeText(AutoApprove::claudeSettingsFile(), readText(fixtures / "claude/everyday.json"));
    // The four texts are taken before an agent starts, so the agents never see the files while
    // they change.
    AutoApprove::turnOn(Ends::manual);
    const std::string codexOn = readText(AutoApprove::codexURL());
    const std::string claudeOn = readText(AutoApprove::claudeSettingsFile());
    AutoApprove::turnOff();
    const std::string codexOff = readText(AutoApprove::codexURL());
    const std::string claudeOff = readText(AutoApprove::claudeSettingsFile());

    // Each agent in a home of its own, all at once.
    const auto doctor = [&](const std::string& name, const std::string& settings) {
        // The settings are written before the task starts, so the agent finds them. `name` is
        // copied into the task because the reference it came by may be gone when the thread runs.
        writeText(home.path() / name / ".claude/settings.json", settings);
        return std::async(std::launch::async, [&, name] { return claudeDoctor(home.path() / name); });
    };
    const auto prompt = [&](const std::string& name, const std::string& config) {
        return std::async(std::launch::async, [&, name, config] {
            return codexPermissions(codex(home.path(), name, config, {"debug", "prompt-input"}));
        });
    };
    auto doctorOn = doctor("doctor-on", claudeOn);
    auto doctorOff = doctor("doctor-off", claudeOff);
    // A control: its mode does not exist, so the doctor must complain. Without that, silence about
    // the other two homes would prove nothing.
    auto doctorBroken = doctor("doctor-broken", R"({"permissions": {"defaultMode": "everything"}})");
    auto codexOnPrompt = prompt("codex-on", codexOn);
    auto codexOffPrompt = prompt("codex-off", codexOff);

    const auto broken = doctorBroken.get();
    ASSERT_NE(broken.find("Invalid settings"), std::string::npos) << "the doctor finds an invalid mode: " << broken;
    for (auto* run : {&doctorOn, &doctorOff}) {
        const auto said = run->get();
        // Shows that the doctor ran at all; empty output would pass the next check.
        EXPECT_NE(said.find("Claude Code doctor"), std::string::npos) << said;
        EXPECT_EQ(said.find("Invalid settings"), std::string::npos) << said;
    }

    const auto whileOn = codexOnPrompt.get();
    EXPECT_NE(whileOn.find("Approval policy is currently never."), std::string::npos) << whileOn;
    EXPECT_NE(whileOn.find("`sandbox_mode` is `danger-full-access`"), std::string::npos) << whileOn;
    // Turned off, Codex must report the sandbox and the approval policy of the everyday config
    // again.
    const auto afterwards = codexOffPrompt.get();
    EXPECT_NE(afterwards.find("`sandbox_mode` is `workspace-write`"), std::string::npos) << afterwards;
    EXPECT_EQ(afterwards.find("Approval policy is currently never"), std::string::npos) << afterwards;
    EXPECT_NE(afterwards.find("request approval"), std::string::npos) << afterwards;
}

} // namespace
} // namespace quorvello
