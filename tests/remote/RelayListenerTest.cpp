// The phone remote's listener on virtual time: the stream it asks for, its back-off, its statuses and each command
// message's way through the checks to the command table and back to the phone.
#include "RemoteFixture.h"

#include "remote/RelayAddress.h"
#include "remote/RemoteCursor.h"
#include "remote/RemoteGuard.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

using testing::readText;
using testing::writeText;

struct RelayListenerTest : testing::RemoteFixture {
    PairedPhone a = phone("0000000a", "Ann's phone");
    PairedPhone b = phone("0000000b");

    // Joins the command topics with commas in the order given, as the stream's address has them.
    // Each phone needs a usable key, since the key is dereferenced unchecked.
    std::string topicsOf(std::initializer_list<PairedPhone> phones)
    {
        std::string joined;
        for (const PairedPhone& p : phones)
            joined += (joined.empty() ? "" : ",") + RemoteCrypto::topics(*p.keyData()).cmd;
        return joined;
    }
    // Remote control on for both phones, its stream open.
    void connect()
    {
        // The phones are stored first, because makeRemote opens the stream for those it finds
        // stored.
        pair({a, b});
        makeRemote();
        // Counts on an empty list of streams, so a test that connects again must clear the list
        // first.
        ASSERT_EQ(http.streams.size(), 1u);
        accept();
    }
    std::string keepalive() const { return R"({"event":"keepalive","time":1700000000})"; }
};

TEST_F(RelayListenerTest, SubscribesToEveryUsableCommandTopicFromTheStoredCursor)
{
    // Digits to Unicode but not ASCII ones, so they must not pass as a cursor.
    const std::string bad = "\xef\xbc\x91\xef\xbc\x97";   // full-width "17"
    // A missing cursorFile means that no file is written, and suffix is what must follow "/json".
    // Ten and twelve digits are taken, with a line break at the end cut off. Thirteen digits, a
    // letter or a blank file count as no cursor, and the stream is then asked for without "since".
    const struct {
        const char* name;
        std::string server;
        std::optional<std::string> cursorFile;
        std::string suffix;
    } cases[] = {
        {"no cursor", "http://relay.test", std::nullopt, ""},
        {"trailing slash", "http://relay.test/", std::nullopt, ""},
        {"two slashes keep one", "http://relay.test//", std::nullopt, ""},
        {"ten digits and a line break", "http://relay.test", "1700000000\n", "?since=1700000000"},
        {"twelve digits", "http://relay.test", "170000000000", "?since=170000000000"},
        {"a letter", "http://relay.test", "17000a0000", ""},
        {"thirteen digits", "http://relay.test", "1700000000000", ""},
        {"blank", "http://relay.test", " \n\t", ""},
        {"empty", "http://relay.test", "", ""},
        {"full-width digits", "http://relay.test", bad, ""},
    };
    PairedPhone unusable = phone("0000000c");
    // A key that gives no topic. The phone is stored between the two good ones, to show that it is
    // skipped without leaving an empty place between commas.
    unusable.key = "c2hvcnQ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home folder and one list of streams, so both are cleared of what the
        // case before left.
        http.streams.clear();
        std::filesystem::remove(RemoteCursor::file());
        if (c.cursorFile)
            writeText(RemoteCursor::file(), *c.cursorFile);
        pair({a, unusable, b}, true, c.server);
        makeRemote();
        ASSERT_EQ(http.streams.size(), 1u);
        // Only one slash is taken off the end, so an address with two keeps one and has a double
        // slash before the topics.
        const std::string base = c.name == std::string("two slashes keep one") ? "http://relay.test/" : server;
        EXPECT_EQ(lastStream().request.url, base + "/" + topicsOf({a, b}) + "/json" + c.suffix);
        EXPECT_EQ(lastStream().request.method, "GET");
        EXPECT_TRUE(lastStream().request.headers.empty());
        EXPECT_EQ(lastStream().request.timeout, std::chrono::seconds(120));
    }
}

TEST_F(RelayListenerTest, WithoutUsablePhonesOrWhenOffNothingIsAskedFor)
{
    PairedPhone unusable = phone("0000000c");
    unusable.key = "c2hvcnQ";
    pair({unusable});
    makeRemote();
    EXPECT_TRUE(http.streams.empty());
    // A stored phone whose key can't be used counts as no phone at all.
    EXPECT_EQ(remote->status(), "No phone paired");
    EXPECT_EQ(services.remoteStatuses.back(), "No phone paired");

    pair({a}, false);
    makeRemote();
    EXPECT_TRUE(http.streams.empty());
    // Switched off, there is no status, even with a usable phone stored.
    EXPECT_EQ(remote->status(), std::nullopt);

    // A server address that cannot be sent ends the listener silently.
    pair({a}, true, "http://relay test");
    makeRemote();
    EXPECT_TRUE(http.streams.empty());
    EXPECT_EQ(remote->status(), std::nullopt);
}

TEST_F(RelayListenerTest, BacksOffFromFiveSecondsToTwoMinutesUntilAKeepaliveOrMessage)
{
    // Seconds of virtual time before each new attempt. Each wait doubles the last up to the limit:
    // after 80 would come 160, which is held at 120.
    const std::vector<double> doubling = {5, 10, 20, 40, 80, 120, 120};
    // Ways for a connection to end without a sign of life. The "open" event fed in the last two
    // isn't one, so even a clean end after it backs off.
    const struct {
        const char* name;
        std::function<void(RelayListenerTest&)> endConnection;
    } ends[] = {
        {"refused", [](RelayListenerTest& t) { t.endStream("Connection refused"); }},
        {"not 200", [](RelayListenerTest& t) { t.accept(502); }},
        {"plain text", [](RelayListenerTest& t) { t.accept(200, "text/plain; charset=utf-8"); }},
        {"broken off", [](RelayListenerTest& t) { t.accept(); t.feed({R"({"event":"open"})"}); t.endStream("reset"); }},
        {"idle clean end", [](RelayListenerTest& t) { t.accept(); t.feed({R"({"event":"open"})"}); t.endStream(); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        http.streams.clear();
        connect();
        http.streams.clear();
        // Opens a new stream to work with, since the one from connect was just taken off the list.
        remote->start();
        std::vector<double> waits;
        for (std::size_t i = 0; i < doubling.size(); ++i) {
            // Ends the stream that is open now, then moves the clock until the next is asked for,
            // and notes how long that took.
            end.endConnection(*this);
            waits.push_back(secondsUntilNextStream());
        }
        EXPECT_EQ(waits, doubling);
    }

    // A keepalive or a message resets the back-off, and a stream that showed one reopens at once.
    http.streams.clear();
    remote->start();
    // Three refusals use up the waits of 5, 10 and 20 seconds, so the next would be 40. After the
    // keepalive, a broken stream waits only 5.
    for (int i = 0; i < 3; ++i) {
        endStream("refused");
        secondsUntilNextStream();
    }
    accept();
    feed({keepalive()});
    endStream("reset");
    EXPECT_EQ(secondsUntilNextStream(), 5);
    accept();
    // Keeps the stream open for a while, so that the limit of one stream a second, tested below,
    // plays no part in the wait measured next.
    loop.advance(std::chrono::seconds(30));
    // The sender isn't a paired phone, yet its message still counts as a sign of life from the
    // relay.
    feed({message(phone("0000000f"), command("x", "panel"), now())});
    endStream();
    // A clean end after a message reopens at once, while a broken stream waited 5 seconds even
    // after a keepalive.
    EXPECT_EQ(secondsUntilNextStream(), 0);
}

TEST_F(RelayListenerTest, ARelayThatClosesEachStreamAfterAKeepaliveIsAskedAtMostOnceASecond)
{
    connect();
    const std::size_t before = http.streams.size();
    const Time start = loop.now();
    while (loop.now() - start < std::chrono::seconds(10)) {
        // The clock moves in steps of a tenth of a second, and only a stream that is open is
        // answered and closed. Without a limit each step would open another one, about a hundred
        // in all.
        if (lastStream().transfer->running()) {
            accept();
            feed({keepalive()});
            endStream();
        }
        loop.advance(std::chrono::milliseconds(100));
    }
    // Nine or ten reopenings fit, depending on whether the last falls just inside the ten seconds.
    EXPECT_LE(http.streams.size() - before, 10u);
    EXPECT_GE(http.streams.size() - before, 9u);
}

TEST_F(RelayListenerTest, StatusesReachTheEngineUntilTheListenerIsCancelled)
{
    pair({a}, true, "https://relay.test/");
    makeRemote();
    accept();
    EXPECT_EQ(remote->status(), "Connected");
    endStream("Connection reset by peer");
    // The status names only the host, without the scheme and the slash.
    EXPECT_EQ(remote->status(), "Can't reach relay.test, retrying");
    secondsUntilNextStream();
    accept();
    EXPECT_EQ(services.remoteStatuses,
              (std::vector<std::optional<std::string>>{"Connected", "Can't reach relay.test, retrying", "Connected"}));

    remote->disable();
    EXPECT_EQ(remote->status(), std::nullopt);
    EXPECT_FALSE(lastStream().transfer->running());
    // A late end of the cancelled transfer. It must neither set a status nor start a retry,
    // however long the clock runs on.
    lastStream().transfer->finish({std::nullopt, "", "cancelled"});
    loop.advance(std::chrono::minutes(5));
    EXPECT_EQ(services.remoteStatuses.back(), std::nullopt);
    // The three statuses from before and the empty one from switching off; the late end added
    // none.
    EXPECT_EQ(services.remoteStatuses.size(), 4u);
    EXPECT_EQ(http.streams.size(), 2u);
}

TEST_F(RelayListenerTest, ReopensTheStreamAtCheckInsAndWakesWithTheCursor)
{
    connect();
    // Moves the cursor to the time the relay gave this message.
    feed({message(b, command("w1", "panel"), 1'700'000'123)});
    ASSERT_TRUE(services.onCheckIn);
    services.onCheckIn();
    EXPECT_EQ(http.streams.size(), 2u);
    // The old stream is stopped when the new one is opened, so two never listen side by side here.
    EXPECT_FALSE(http.streams[0].transfer->running());
    EXPECT_TRUE(lastStream().request.url.ends_with("/json?since=1700000123"));
    // Waking does the same as a check-in.
    power.didWake.send();
    EXPECT_EQ(http.streams.size(), 3u);
    remote->disable();
    // Once switched off, neither a check-in nor a wake may open a stream again.
    services.onCheckIn();
    power.didWake.send();
    EXPECT_EQ(http.streams.size(), 3u);
}

// Each line of the stream in the order its checks come, with what the phone and the Mac see.
TEST_F(RelayListenerTest, EachMessageGoesThroughTheChecksInOrder)
{
    connect();
    const auto topics = RemoteCrypto::topics(*a.keyData());
    const std::string tooOld = "too old or from the future (check the phone's clock)";
    // The cases stand in the order of the checks. Up to the one on the relay's time a message that
    // fails is dropped without a word. From the phone's own time on the phone is told why. The
    // cases share one listener, so "already handled" relies on the accepted case before it.
    const struct {
        const char* name;
        // Builds the line only when its case comes up, because the clock moves on before each one
        // and the times in the message must fit.
        std::function<std::string(RelayListenerTest&)> line;
        // The reply's "ok" and "error"; nothing: no reply.
        std::optional<Json> reply;
        // Whether the command reaches the command table.
        bool runs;
    } cases[] = {
        {"not JSON", [](auto&) { return std::string("{\"event\":"); }, std::nullopt, false},
        {"another event", [](auto&) { return std::string(R"({"event":"poll_request","time":1700000200})"); },
         std::nullopt, false},
        {"an unknown topic", [](auto& t) { return t.message(t.a, t.command("n1", "panel"), t.now(), "quorvello-x"); },
         std::nullopt, false},
        {"another phone's envelope", [&](auto& t) {
             // Sent on the first phone's topic but sealed with another key, so the first phone's
             // key can't open it.
             return t.message(phone("0000000f"), t.command("n2", "panel"), t.now(), topics.cmd); }, std::nullopt,
         false},
        {"bound to the reply topic", [&](auto& t) {
             // The right key and the right topic on the relay, but sealed for the reply topic, so
             // it doesn't open as a command.
             return t.message(t.a, t.command("n3", "panel"), t.now(), std::nullopt, topics.reply); }, std::nullopt,
         false},
        {"not an object inside", [](auto& t) { return t.message(t.a, Json::array({1}), t.now()); }, std::nullopt,
         false},
        {"relay time over 300 s old", [](auto& t) { return t.message(t.a, t.command("n4", "mode"), t.now() - 301); },
         std::nullopt, false},
        {"phone's time over 300 s old", [](auto& t) {
             // The phone's clock is 400 seconds behind while the relay's time is current, so the
             // earlier check on age passes and this one fails.
             return t.message(t.a, t.command("n5", "mode", {}, -400), t.now()); },
         Json{{"ok", false}, {"error", tooOld}}, false},
        {"the guard before the allow-list", [](auto& t) { return t.message(t.a, t.command("", "status"), t.now()); },
         Json{{"ok", false}, {"error", "bad id"}}, false},
        {"not allowed", [](auto& t) { return t.message(t.a, t.command("n6", "status"), t.now()); },
         Json{{"ok", false}, {"error", "status isn't allowed from the phone"}}, false},
        {"no command", [](auto& t) { return t.message(t.a, t.command("n7", ""), t.now()); },
         Json{{"ok", false}, {"error", " isn't allowed from the phone"}}, false},
        {"accepted", [](auto& t) { return t.message(t.a, t.command("n8", "mode", {{"mode", "on"}}), t.now()); },
         Json{{"ok", true}}, true},
        {"already handled", [](auto& t) { return t.message(t.a, t.command("n8", "mode", {{"mode", "on"}}), t.now()); },
         Json{{"ok", false}, {"error", "already handled"}}, false},
    };
    std::optional<double> acceptedAt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t runsBefore = ran.size();
        const std::size_t repliesBefore = replies(a).size();
        loop.advance(std::chrono::seconds(1));
        const std::string line = c.line(*this);
        feed({line});
        // The cursor moves with every message event, before the topic is looked at.
        const auto event = JsonText::parse(line);
        if (event && event->value("event", "") == "message") {
            // This also holds for the message 301 seconds old, which takes the cursor back to its
            // own time although the message is then dropped.
            EXPECT_EQ(RemoteCursor::read(), std::to_string(static_cast<long long>((*event)["time"].get<double>())));
        }
        // Only an accepted command notes the phone as seen.
        if (c.runs)
            acceptedAt = now();
        // Empty until the first accepted command. The repeated one afterwards must leave the time
        // as it was.
        EXPECT_EQ(remote->settings().phones[0].lastSeen, acceptedAt);
        EXPECT_EQ(ran.size() - runsBefore, c.runs ? 1u : 0u);
        const auto sent = replies(a);
        if (!c.reply) {
            EXPECT_EQ(sent.size(), repliesBefore);
            continue;
        }
        ASSERT_EQ(sent.size(), repliesBefore + 1);
        const Json& reply = sent.back();
        EXPECT_EQ(reply["ok"], (*c.reply)["ok"]);
        EXPECT_EQ(reply.value("error", Json()), c.reply->value("error", Json()));
        // Opens the command that was sent to get at its id, which the reply must repeat in "re" so
        // that the phone can match the two.
        const auto sentCommand = RemoteCrypto::open(*a.keyData(), topics.cmd, (*event)["message"].get<std::string>());
        EXPECT_EQ(reply["re"], Json::parse(*sentCommand)["n"]);
        EXPECT_EQ(reply["t"], Json(static_cast<long long>(now())));
        // A command turned down by these checks gets only the reason, without the snapshot.
        EXPECT_EQ(reply.contains("panel"), (*c.reply)["ok"] == true);
    }
    // Ids are remembered on disk when accepted and when refused by the allow-list, not when refused by the guard.
    const RemoteGuard stored = RemoteGuard::load();
    EXPECT_TRUE(stored.seen.contains("n6"));
    EXPECT_TRUE(stored.seen.contains("n8"));
    EXPECT_FALSE(stored.seen.contains("n5"));
    // One run in all, although the same command was sent twice.
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, Json>>{{"mode", {{"mode", "on"}}}}));
}

TEST_F(RelayListenerTest, AWakeMayBeThreeHoursOldAndLearnsItsAge)
{
    connect();
    services.panel = {{"ok", true}, {"mode", "auto"}};
    // Fed together and worked through in order. The first wake is two hours old by both clocks.
    // The last is current for the relay but 10,801 seconds old by the phone, one second past three
    // hours.
    feed({message(a, command("w", "wake", {}, -7200), now() - 7200),
          message(a, command("m", "mode", {{"mode", "off"}}), now()),
          message(a, command("s", "schema"), now()),
          message(a, command("late", "wake", {}, -10'801), now())});
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].first, "wake");
    // The age in seconds is added to the arguments of the wake. The commands after it get theirs
    // just as they were sent.
    EXPECT_NEAR(ran[0].second["_age"].get<double>(), 7200, 1);
    EXPECT_EQ(ran[1].second, Json({{"mode", "off"}}));
    EXPECT_EQ(ran[2].second, Json::object());
    const auto sent = replies(a);
    // The late wake isn't run, but it is answered like any other refusal.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0]["panel"], services.panel);
    // A schema reply carries settings in place of the snapshot.
    EXPECT_FALSE(sent[2].contains("panel"));
    EXPECT_EQ(sent[3]["error"], "too old or from the future (check the phone's clock)");
}

// Revoking stops a phone at once: a command it sent that waits behind the one running never runs.
TEST_F(RelayListenerTest, CommandsHeldByACancelledListenerNeverRun)
{
    connect();
    // With its answer held back the first command stays under way, so the second has to wait and
    // hasn't run when the phone is revoked.
    holdReplies = true;
    feed({message(a, command("first", "mode", {{"mode", "on"}}), now()),
          message(a, command("second", "sleep_now"), now())});
    ASSERT_EQ(ran.size(), 1u);
    remote->revoke(a.id);
    ASSERT_EQ(heldReplies.size(), 1u);
    // The first command answers only after its listener is gone. That must neither start the
    // second command nor send a reply to the revoked phone.
    heldReplies[0]({{"ok", true}});
    answerPublishes();
    // Leaves time for anything still waiting to show itself before the runs are counted.
    loop.advance(std::chrono::minutes(1));
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(replies(a).empty());
    EXPECT_EQ(remote->settings().phones, std::vector<PairedPhone>{b});
}

} // namespace
} // namespace quorvello
