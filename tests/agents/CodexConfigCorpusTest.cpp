/*
 * Checks that two top-level keys, approval_policy and sandbox_mode, can be set in a TOML config
 * and put back with the rest of the text untouched. roundTrip takes a config through four edits;
 * its texts are first compared with the original as text, then parsed in one batch and compared as
 * documents. A second test expects edits to be refused with the file unchanged. The last hands the
 * text with both keys set and the one with both put back to the codex program, and is skipped
 * where the network can't be cut.
 */
#include "AgentPeers.h"

#include "agents/CodexConfig.h"
#include "agents/TOMLTop.h"

#include "core/Json.h"
#include "core/Text.h"
#include "support/Failure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

// Realistic config.toml files edited as "Approve everything" edits them: both keys set, then put back as they were.
// Every text on the way is read back by Python's tomllib, and the Codex command-line tool reads the results.
namespace quorvello {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const fs::path fixtures = QUORVELLO_AGENT_FIXTURES "/codex";
const std::string ourApproval = R"(approval_policy = "never")";
const std::string ourSandbox = R"(sandbox_mode = "danger-full-access")";

// A key without a line is one the file doesn't set at the top level; putting it back means taking
// our line out again.
struct Fixture {
    const char* file;
    // The top-level lines of the two keys, as the file has them.
    std::optional<std::string> approval;
    std::optional<std::string> sandbox;
};

// The test that runs Codex takes the first row, and the servers and sandbox value it expects are
// those of everyday.toml, so that row has to stay first.
const Fixture editable[] = {
    {"everyday.toml", R"(approval_policy = "on-request"   # ask before leaving the sandbox)",
     R"(sandbox_mode = "workspace-write")"},
    {"windows.toml", std::nullopt, std::nullopt},
    {"quoted.toml", R"(  'approval_policy'   =   'on-failure'   # "quoted" key, # in a comment)",
     "    sandbox_mode = 'read-only'\t# tab before the comment"},
    {"fresh.toml", std::nullopt, std::nullopt},
    {"empty.toml", std::nullopt, std::nullopt},
    {"multiline.toml", R"(approval_policy = "on-request")", R"(sandbox_mode = "workspace-write")"},
};

// The texts "Approve everything" makes of the config, each read back from the file: the approval set, both set,
// the approval put back, both put back.
std::vector<std::string> roundTrip(const Fixture& fixture)
{
    std::vector<std::string> texts;
    // Each edit starts from the file and reads the result from it again, so writing is tested
    // along with the change of text. No line given means that the key is removed.
    const auto edit = [&](const char* key, const std::optional<std::string>& line) {
        const auto text = AutoApprove::readCodex();
        AutoApprove::writeCodex(TOMLTop::set(text, key, line), text);
        texts.push_back(AutoApprove::readCodex());
    };
    edit("approval_policy", ourApproval);
    edit("sandbox_mode", ourSandbox);
    // The approval goes back first although it was also set first, so the third text has the
    // file's own approval beside our sandbox.
    edit("approval_policy", fixture.approval);
    edit("sandbox_mode", fixture.sandbox);
    return texts;
}

// The document is a copy, so callers can nest calls and reuse the original. Erasing a key that
// isn't there does nothing.
Json with(Json document, const std::string& key, const std::optional<std::string>& value)
{
    if (value)
        document[key] = *value;
    else
        document.erase(key);
    return document;
}

class CodexConfigCorpus : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv codexHome{"CODEX_HOME", std::nullopt};
    TempDir results;
};

TEST_F(CodexConfigCorpus, SetsBothKeysThenPutsTheFileBackByteForByte)
{
    // Holds five paths for each fixture, the original and then its four edited texts; the second
    // loop counts on that.
    std::vector<fs::path> files;
    for (const auto& fixture : editable) {
        const auto original = readText(fixtures / fixture.file);
        writeText(AutoApprove::codexURL(), original);
        EXPECT_EQ(TOMLTop::line(original, "approval_policy"), fixture.approval) << fixture.file;
        EXPECT_EQ(TOMLTop::line(original, "sandbox_mode"), fixture.sandbox) << fixture.file;
        EXPECT_EQ(failureOf([&] { TOMLTop::check(original); }), "") << fixture.file;

        std::vector<std::string> texts;
        // Stops here if an edit threw, as the lines below need all four texts.
        ASSERT_EQ(failureOf([&] { texts = roundTrip(fixture); }), "") << fixture.file;
        EXPECT_EQ(texts.back(), original) << fixture.file;

        // With both set, a missing key's line sits on top (the sandbox's above the approval's); every other line is
        // the original's, in place, but for the two key lines the file had, which now read as ours.
        const auto before = Text::lines(original);
        const auto set = Text::lines(texts[1]);
        // Each missing key adds one: 0 for everyday.toml, which has both lines, and 2 for
        // windows.toml, which has neither.
        const std::size_t inserted = !fixture.approval + !fixture.sandbox;
        // An empty original counts as no lines, so two missing keys give exactly two. The check
        // also keeps the indexing below in range.
        ASSERT_EQ(set.size(), (original.empty() ? 0 : before.size()) + inserted) << fixture.file;
        std::vector<std::string> expectedTop;
        if (!fixture.sandbox)
            expectedTop.push_back(ourSandbox);
        if (!fixture.approval)
            expectedTop.push_back(ourApproval);
        EXPECT_EQ(std::vector<std::string>(set.begin(), set.begin() + static_cast<long>(inserted)), expectedTop) << fixture.file;
        for (std::size_t i = 0; i + inserted < set.size(); ++i) {
            const auto& was = before[i];
            const auto& now = set[i + inserted];
            // An empty optional equals no line, so a key that the file lacked can't excuse a
            // changed line.
            const bool ours = (fixture.approval == was && now == ourApproval)
                || (fixture.sandbox == was && now == ourSandbox);
            EXPECT_TRUE(now == was || ours) << fixture.file << " line " << i << ": " << was << " became " << now;
        }

        files.push_back(fixtures / fixture.file);
        for (std::size_t step = 0; step < texts.size(); ++step) {
            // The step is added to the name, as in everyday.toml0 to everyday.toml3, so no text
            // overwrites another.
            files.push_back(results / (fixture.file + std::to_string(step)));
            writeText(files.back(), texts[step]);
        }
    }

    const auto parsed = parsedByTomllib(files);
    for (std::size_t f = 0; f < std::size(editable); ++f) {
        const auto& fixture = editable[f];
        // The second fixture starts at 5: 5 is its original, 6 to 9 are its four edited texts.
        const auto* document = &parsed[f * 5];
        ASSERT_FALSE(document[0].contains("error")) << fixture.file << ": " << document[0];
        const auto original = document[0];
        const auto approval = original.value("approval_policy", Json());
        const auto sandbox = original.value("sandbox_mode", Json());
        // A missing key was read as null, which becomes no value here, and with() then erases the
        // key: the last expected document is the original again.
        const auto old = [](const Json& value) {
            return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
        };
        const Json expected[] = {
            with(original, "approval_policy", "never"),
            with(with(original, "approval_policy", "never"), "sandbox_mode", "danger-full-access"),
            with(original, "sandbox_mode", "danger-full-access"),
            with(with(original, "approval_policy", old(approval)), "sandbox_mode", old(sandbox)),
        };
        for (std::size_t step = 0; step < 4; ++step)
            EXPECT_EQ(document[step + 1], expected[step]) << fixture.file << " step " << step;
    }
}

// Files that the line scan misreads, and one with a byte-order mark that an inserted first line would push inside:
// the edit is refused with the usual text and the file stays as it was.
TEST_F(CodexConfigCorpus, RefusesFilesItWouldMisreadAndChangesNothing)
{
    const std::pair<const char*, const char*> refused[] = {
        {"hidden-by-literal.toml", "approval_policy"},
        {"hidden-by-basic.toml", "approval_policy"},
        {"hidden-by-basic.toml", "sandbox_mode"},
        {"bom.toml", "approval_policy"},
    };
    for (const auto& [file, key] : refused) {
        const auto original = readText(fixtures / file);
        writeText(AutoApprove::codexURL(), original);
        const auto failure = failureOf([&] {
            const auto text = AutoApprove::readCodex();
            // The value doesn't matter, even for sandbox_mode, since the edit has to be refused.
            AutoApprove::writeCodex(TOMLTop::set(text, key, std::string(key) + " = \"never\""), text);
        });
        const std::string named = key;
        EXPECT_EQ(failure, "Couldn't edit " + named + " in ~/.codex/config.toml safely, so it was left alone.") << file;
        EXPECT_EQ(readText(AutoApprove::codexURL()), original) << file;
    }
}

// The servers Codex lists, each as name, command, arguments and environment.
Json servers(const ProgramResult& mcpList)
{
    // A failure comes back as a plain string, so comparing it with the expected list fails and
    // shows Codex's own error text.
    if (mcpList.status != 0)
        return "codex failed: " + mcpList.err;
    Json listed = Json::array();
    for (const auto& server : Json::parse(mcpList.out))
        listed.push_back({server["name"], server["transport"]["command"], server["transport"]["args"],
                          server["transport"]["env"]});
    return listed;
}

TEST_F(CodexConfigCorpus, CodexReadsApproveEverythingsValuesAndThenItsOwnAgain)
{
    if (!canCutNetwork())
        GTEST_SKIP() << "cutting Codex off the network needs root";
    const auto& fixture = editable[0];
    writeText(AutoApprove::codexURL(), readText(fixtures / fixture.file));
    const auto texts = roundTrip(fixture);
    const auto& on = texts[1];
    const auto& off = texts[3];

    const auto run = [&](const std::string& name, const std::string& config, std::vector<std::string> arguments) {
        // The name and arguments are copied because they end with this call while the thread may
        // still run. The config stays a reference into texts, which outlives the futures.
        return std::async(std::launch::async,
                          [&, name, arguments] { return codex(home.path(), name, config, arguments); });
    };
    auto promptOn = run("prompt-on", on, {"debug", "prompt-input"});
    auto promptOff = run("prompt-off", off, {"debug", "prompt-input"});
    const auto listedOn = servers(codex(home.path(), "list-on", on, {"mcp", "list", "--json"}));
    const auto listedOff = servers(codex(home.path(), "list-off", off, {"mcp", "list", "--json"}));

    const auto whileOn = codexPermissions(promptOn.get());
    EXPECT_NE(whileOn.find("Approval policy is currently never."), std::string::npos) << whileOn;
    EXPECT_NE(whileOn.find("`sandbox_mode` is `danger-full-access`"), std::string::npos) << whileOn;
    const auto afterwards = codexPermissions(promptOff.get());
    EXPECT_NE(afterwards.find("`sandbox_mode` is `workspace-write`"), std::string::npos) << afterwards;
    EXPECT_EQ(afterwards.find("Approval policy is currently never"), std::string::npos) << afterwards;
    EXPECT_NE(afterwards.find("request approval"), std::string::npos) << afterwards;

    // Json makes an object of a list of pairs that start with strings, as in the environments, and
    // an array of a plain list of strings, as in the arguments. Both listings must match it:
    // editing the top-level keys mustn't disturb the server tables.
    const Json expected = {
        {"docs", "/bin/true", {"--stdio", "--root=/srv/docs"}, {{"DOCS_TOKEN", "not-a-secret"}, {"LOG", "warn"}}},
        {"tickets", "/bin/true", {"serve", "--port=0"}, {{"TICKETS_URL", "http://localhost:8080/api"}}},
    };
    EXPECT_EQ(listedOn, expected);
    EXPECT_EQ(listedOff, expected);
}

} // namespace
} // namespace quorvello
