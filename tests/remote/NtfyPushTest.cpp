/*
 * Runs pushes through the Linux HTTP session against a server that records what reaches it, and
 * checks the request sent, the verdict handed to the callback and which topics are refused. A push
 * is started with the server's address in an environment variable, and the loop is then turned
 * until the callback has answered. The title test sends the built request itself instead, because
 * it needs the body of the answer and not just a yes or no. The last test makes no request and
 * checks only which address is picked from the environment.
 */
#include "remote/Notifier.h"

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "hostlinux/LinuxUrlSession.h"
#include "platform/NtfyServer.h"
#include "remote/NtfyPush.h"
#include "support/NtfyStandIn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::NtfyStandIn;

// Pushes over real HTTP to an ntfy server of the test's own, on an emulated machine (where the alerts may be sent
// elsewhere than the public server), with a time-out shortened to a second.
struct NtfyPushTest : ::testing::Test {
    // The order of these members matters: the variable takes its path from root, and the host
    // keeps the address of http, so each must come after what it uses.
    testing::TempDir root{"quorvello-root"};
    testing::ScopedEnv machine{"QUORVELLO_ROOT", root.path().string()};
    VirtualLoop loop;
    LinuxUrlSession http{1s};
    ScopedHost host{{.urlSession = &http}};

    // Pushes to the server and waits for the answer, which must come on the loop's thread.
    std::optional<bool> push(const NtfyStandIn& server, const std::string& topic, const std::string& title,
                             const std::string& body)
    {
        const testing::ScopedEnv target(NtfyServer::testServerVariable, server.url());
        std::optional<bool> accepted;
        const auto thread = std::this_thread::get_id();
        // The callback writes to locals by reference, so it may only run while this call lasts.
        // The task is declared after them and so is destroyed before them.
        const UrlTask task = Notifier::push(loop, topic, title, body, [&](bool answer) {
            EXPECT_EQ(std::this_thread::get_id(), thread);
            accepted = answer;
        });
        // Far longer than the one-second time-out, so a stuck push ends by its own time-out first.
        // If no answer comes at all, the result is empty, which equals neither true nor false, and
        // the caller's comparison fails.
        loop.waitFor([&] { return accepted.has_value(); }, 20s);
        return accepted;
    }
};

TEST_F(NtfyPushTest, PostsTheBodyTitledAndTaggedToTheTopic)
{
    const NtfyStandIn server;
    EXPECT_EQ(push(server, "alerts_1-x", "Claude Code finished", "Busy for 45 min · battery 57%"), true);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].url, "/alerts_1-x");
    // The header is compared as a list of values, so a second Title would fail here too.
    EXPECT_EQ(requests[0].header("Title"), std::vector<std::string>{"Claude Code finished"});
    EXPECT_EQ(requests[0].header("Tags"), std::vector<std::string>{"laptop"});
    EXPECT_TRUE(requests[0].header("Authorization").empty());
    EXPECT_TRUE(requests[0].header("Cookie").empty());
    EXPECT_EQ(requests[0].body, "Busy for 45 min · battery 57%");
}

TEST_F(NtfyPushTest, OnlyStatus200CountsAsTaken)
{
    struct Case {
        NtfyStandIn::Knobs knobs;
        bool accepted;
    };
    const Case cases[] = {
        {{}, true},
        {{.status = 201}, false},
        {{.status = 204}, false},
        {{.status = 500}, false},
        {{.delay = 3s}, false},   // no answer within the time-out
    };
    for (const auto& [knobs, accepted] : cases) {
        const NtfyStandIn server(knobs);
        // A case that sets no status prints as 0 on failure.
        EXPECT_EQ(push(server, "alerts", "Codex finished", "Busy for 2 hours"), accepted)
            << knobs.status.value_or(0) << " " << knobs.delay.count();
        // Each case has its own server, so a count of one shows that a failed push isn't tried
        // again, and that the delayed request did arrive although its answer came too late.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST_F(NtfyPushTest, TextsThatAreNoTopicSendNothingAndFailAtOnce)
{
    const NtfyStandIn server;
    const testing::ScopedEnv target(NtfyServer::testServerVariable, server.url());
    // The longest topic is 64 characters: 65 are refused here and 64 are accepted at the end of
    // the test. The others fail for a space, a dot, a slash, a letter outside ASCII and for being
    // empty.
    for (const std::string& topic : {std::string(65, 'a'), std::string("two words"), std::string("a.b"),
                                     std::string("a/b"), std::string("café"), std::string("")}) {
        std::optional<bool> accepted;
        const UrlTask task = Notifier::push(loop, topic, "T", "B", [&](bool answer) { accepted = answer; });
        // The loop hasn't been turned since the call, so the callback must have been called from
        // within push.
        EXPECT_EQ(accepted, false) << topic;
        EXPECT_FALSE(task.running());
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(push(server, std::string(64, 'a'), "T", "B"), true);
}

// Titles hold agents' and apps' names: none can add a header, and each arrives as written, less control characters.
TEST_F(NtfyPushTest, TitlesArriveAsWrittenAndAsOneHeader)
{
    const NtfyStandIn server;
    const testing::ScopedEnv target(NtfyServer::testServerVariable, server.url());
    // Line breaks vanish, which joins the would-be header to the title's text. A title that
    // already looks like an encoded word must come back undecoded. Of the escape sequence only the
    // control character goes, so "[2J" stays.
    const std::pair<std::string, std::string> cases[] = {
        {"Zoë finished", "Zoë finished"},
        {"Agent\r\nX-Injected: yes\r\n\r\nfinished", "AgentX-Injected: yesfinished"},
        {"=?UTF-8?B?SGk=?= finished", "=?UTF-8?B?SGk=?= finished"},
        {"Claude \x1b[2J\u0085Code", "Claude [2JCode"},
    };
    for (const auto& [title, arrived] : cases) {
        std::optional<UrlOutcome> outcome;
        const UrlTask task = http.send(*NtfyPush::request("alerts", title, "body"), loop,
                                       [&](UrlOutcome answer) { outcome = std::move(answer); });
        ASSERT_TRUE(loop.waitFor([&] { return outcome.has_value(); }, 20s));
        ASSERT_EQ(outcome->status, 200) << outcome->error;
        // The server's answer repeats the title as it understood it, so this holds whatever form
        // the header had on the way.
        EXPECT_EQ(Json::parse(outcome->body).at("title"), arrived);
        EXPECT_EQ(server.requests().back().header("Title").size(), 1u);
        EXPECT_TRUE(server.requests().back().header("X-Injected").empty());
    }
}

// An installed app, on a real computer, sends its alerts to the public server whatever the environment says.
TEST(NtfyServerTest, OnlyAnEmulatedMachineSendsAlertsElsewhere)
{
    const testing::ScopedEnv target(NtfyServer::testServerVariable, "http://127.0.0.1:9");
    // Both the plain root and an empty value count as a real computer, so the address set above is
    // ignored.
    for (const char* root : {"/", ""}) {
        const testing::ScopedEnv machine("QUORVELLO_ROOT", root);
        EXPECT_EQ(NtfyServer::alertsURL(), "https://ntfy.sh") << root;
    }
    // With another root the same variable is followed, so above it was the root that kept it from
    // being used.
    const testing::ScopedEnv machine("QUORVELLO_ROOT", "/tmp/machine");
    EXPECT_EQ(NtfyServer::alertsURL(), "http://127.0.0.1:9");
}

} // namespace
} // namespace quorvello
