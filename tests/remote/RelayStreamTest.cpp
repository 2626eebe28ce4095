// The app's HTTP client streaming an ntfy subscription from a relay of the test's own, over real loopback HTTP.
#include "hostlinux/LinuxUrlSession.h"

#include "core/Text.h"
#include "core/VirtualLoop.h"
#include "support/Eventually.h"
#include "support/NtfyStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::NtfyStandIn;

// No header and no body: a plain GET. The 120 s set here does not hold the silence test back,
// which expects its end within 20 s from a session made with 2 s.
UrlRequest subscription(const std::string& url)
{
    return {"GET", url, {}, "", 120s};
}

// What a stream told, in order.
struct Told {
    std::optional<std::pair<int, std::string>> head;
    std::string body;
    std::optional<std::string> end;
    // Every call came after the head, and nothing after the end.
    bool inOrder = true;

    // The callbacks capture this object, so it must stay where it is and outlive the stream. The
    // tests declare it before the task, which is therefore destroyed first.
    UrlStreamHandler handler()
    {
        return {.head = [this](int status, const std::string& type) {
                    // Judged before the new head is stored, so a second head turns the flag off.
                    // Once off it stays off, because each check starts from its old value.
                    inOrder = inOrder && !head && !end;
                    head = {status, type};
                },
                .data = [this](std::string_view bytes) {
                    inOrder = inOrder && head && !end;
                    body += bytes;
                },
                .end = [this](const std::string& error) {
                    // An end without a head passes, since a connection that never gets as far as
                    // an answer has no head to tell.
                    inOrder = inOrder && !end;
                    end = error;
                }};
    }
    // Parses the whole body afresh on each call, so a test can poll it while the stream is still
    // running. Blank lines are skipped because an empty text is not JSON.
    std::vector<Json> events() const
    {
        std::vector<Json> parsed;
        for (const auto line : Text::lines(body))
            if (!line.empty())
                parsed.push_back(Json::parse(line));
        return parsed;
    }
};

struct RelayStreamTest : ::testing::Test {
    VirtualLoop loop;

    // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    void publish(const NtfyStandIn& relay, const std::string& topic, const std::string& text)
    {
        LinuxUrlSession http{10s};
        std::optional<UrlOutcome> outcome;
        const UrlTask task = http.send({"POST", relay.url() + "/" + topic, {}, text}, loop,
                                       [&](UrlOutcome answer) { outcome = std::move(answer); });
        // The wait is longer than the session's 10 s, which leaves room for a time-out to arrive
        // as an outcome and show its error below.
        ASSERT_TRUE(loop.waitFor([&] { return outcome.has_value(); }, 20s));
        ASSERT_EQ(outcome->status, 200) << outcome->error;
    }
};

TEST_F(RelayStreamTest, HandsOverTheHeadThenTheLinesThenACleanEnd)
{
    // All three messages are published before the subscription starts, so they can reach it only
    // through since=all.
    const NtfyStandIn relay;
    publish(relay, "t1", "first");
    publish(relay, "t2", "second");
    publish(relay, "t3", "elsewhere");
    // Three events are the open line and the messages of t1 and t2. The close after them is what
    // brings the clean end; the t3 message must not take one of the places.
    relay.setStreamKnobs(R"({"closeAfter": 3})");
    LinuxUrlSession http;
    Told told;
    const UrlTask task = http.stream(subscription(relay.url() + "/t1,t2/json?since=all"), loop,
                                     told.handler());
    ASSERT_TRUE(loop.waitFor([&] { return told.end.has_value(); }, 20s));
    EXPECT_TRUE(told.inOrder);
    EXPECT_EQ(told.head, std::pair(200, std::string("application/x-ndjson; charset=utf-8")));
    EXPECT_EQ(told.end, "");
    const auto events = told.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "open");
    EXPECT_EQ(events[1]["message"], "first");
    EXPECT_EQ(events[2]["message"], "second");
}

TEST_F(RelayStreamTest, TellsTheStatusAndTypeOfARefusal)
{
    const NtfyStandIn relay;
    relay.setStreamKnobs(R"({"status": 429})");
    LinuxUrlSession http;
    Told told;
    // A refusal is still a complete HTTP answer, so the 429 comes through the head and the end
    // carries no error text.
    const UrlTask task = http.stream(subscription(relay.url() + "/t1/json"), loop, told.handler());
    ASSERT_TRUE(loop.waitFor([&] { return told.end.has_value(); }, 20s));
    EXPECT_TRUE(told.inOrder);
    // An ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(told.head);
    EXPECT_EQ(told.head->first, 429);
    EXPECT_EQ(told.end, "");
}

// Nothing for longer than the time-out breaks the stream off; bytes that keep coming keep it open past it.
TEST_F(RelayStreamTest, EndsAStreamThatStaysSilentForTheTimeOut)
{
    // With 60 s between keep-alives nothing follows the open event within the session's 2 s, so
    // this stream has to break off.
    const NtfyStandIn quiet({.keepalive = 60s});
    // Keep-alives ten times as often as the time-out, so that a relay held up by a busy machine still counts as
    // lively.
    const NtfyStandIn lively({.keepalive = 200ms});
    LinuxUrlSession http{2s};
    Told silent, alive;
    const UrlTask first = http.stream(subscription(quiet.url() + "/t1/json"), loop, silent.handler());
    const UrlTask second = http.stream(subscription(lively.url() + "/t1/json"), loop, alive.handler());
    ASSERT_TRUE(loop.waitFor([&] { return silent.end.has_value(); }, 20s));
    EXPECT_NE(silent.end, "");
    EXPECT_EQ(silent.events().size(), 1u);
    // This wait is meant to run out. Its 3 s come on top of the silent stream's 2 s or so, which
    // takes the lively stream well past the time-out.
    loop.waitFor([&] { return alive.end.has_value(); }, 3s);
    EXPECT_FALSE(alive.end.has_value());
    // The open event and at least three keep-alives. Some 5 s at 200 ms apart would give about 25,
    // so a slow machine has plenty of room.
    EXPECT_GE(alive.events().size(), 4u);
}

TEST_F(RelayStreamTest, NothingIsToldAfterTheTaskIsCalledOff)
{
    const NtfyStandIn relay({.keepalive = 100ms});
    LinuxUrlSession http;
    Told told;
    UrlTask task = http.stream(subscription(relay.url() + "/t1/json"), loop, told.handler());
    // The second event is a keep-alive, which shows that the stream is flowing and would go on
    // without the cancel.
    ASSERT_TRUE(loop.waitFor([&] { return told.events().size() >= 2; }, 20s));
    task.cancel();
    const std::size_t seen = told.body.size();
    // The condition never holds, so the loop runs for the full 500 ms, time for about five more
    // keep-alives to turn up if the cancel did not work.
    loop.waitFor([] { return false; }, 500ms);
    EXPECT_EQ(told.body.size(), seen);
    EXPECT_FALSE(told.end.has_value());
}

// A relay whose certificate no authority signed never sees a request.
TEST_F(RelayStreamTest, ARelayWithASelfSignedCertificateGetsNoRequest)
{
    const NtfyStandIn relay({.selfSignedTls = true});
    LinuxUrlSession http;
    Told told;
    const UrlTask task = http.stream(subscription(relay.url() + "/t1/json"), loop, told.handler());
    ASSERT_TRUE(loop.waitFor([&] { return told.end.has_value(); }, 20s));
    EXPECT_FALSE(told.head);
    EXPECT_NE(told.end, "");
    // Polled, because the client's end does not tell whether the relay has already counted the
    // failed handshake.
    EXPECT_TRUE(testing::eventually([&] { return relay.tlsErrors() == 1; }, 5s));
    EXPECT_TRUE(relay.requests().empty());
}

} // namespace
} // namespace quorvello
