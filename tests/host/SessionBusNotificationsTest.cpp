/*
 * Tests notifications carried as D-Bus signals between connections on a private session bus. A
 * listener observes a name and hands each accepted user info to a callback on a VirtualLoop, so
 * nothing arrives until a test runs that loop. Posts come from a second connection, from dbus-send
 * or from raw sd-bus calls, which lets the tests check the wire format as well as the limits on
 * floods. The private bus has to exist before a connection is opened. Several tests send a good
 * notification last, so that its arrival shows the earlier ones have been dealt with.
 */
#include "hostlinux/SessionBusNotifications.h"

#include "core/VirtualLoop.h"
#include "host/SessionBus.h"
#include "host/SystemLog.h"
#include "platform/Shell.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::PrivateBus;
using testing::ScopedEnv;
using testing::TempDir;

constexpr std::string_view name = "com.example.Quorvello.changed";

// What an observer received.
struct Received {
    // The observer below captures this object's address, so a Received must stay where it is and
    // outlive the observation. The tests declare it before the observation, which is therefore
    // destroyed first.
    VirtualLoop loop;
    std::vector<Json> userInfos;

    DistributedNotifications::Observer observer()
    {
        return [this](const Json& userInfo) { userInfos.push_back(userInfo); };
    }
    // True as soon as at least `count` have arrived, so it does not rule out extra ones. Tests
    // that need an exact number compare the contents afterwards.
    bool waitForCount(std::size_t count) { return loop.waitFor([&] { return userInfos.size() >= count; }, 10s); }
};

// Posts as a tool outside the program does, with a one-string-argument signal; `argument` is in dbus-send's form.
void sendWithTool(const std::string& argument)
{
    // The notification's name is used twice: with dots turned to slashes, less its last part, it
    // is the object path, and as it stands it is interface plus member. A failed assertion here
    // leaves just this function, not the calling test.
    auto sent = Shell::run("/usr/bin/dbus-send", {"--session", "--type=signal", "/com/example/Quorvello",
                                                  "com.example.Quorvello.changed", argument});
    ASSERT_EQ(sent.code, 0) << sent.out;
}

TEST(SessionBusNotifications, TheNameIsInterfaceMemberAndPathAndTheUserInfoOneJsonText)
{
    PrivateBus bus;
    auto listener = bus.connect();
    auto poster = bus.connect();
    ASSERT_TRUE(listener && poster);
    Received received;
    auto observation = listener->observe(name, received.loop, received.observer());
    ASSERT_TRUE(observation);

    EXPECT_TRUE(poster->post(name, {{"from", "program"}, {"n", 1}}));
    sendWithTool(R"(string:{"from": "tool", "text": "Ид-7"})");
    // Not notifications of this kind: dropped.
    sendWithTool("string:[1, 2]");
    sendWithTool("string:not json");
    sendWithTool("int32:7");
    EXPECT_TRUE(poster->post("com.example.Quorvello.other", {{"from", "another name"}}));
    // A good notification closes the series, so waiting for three also waits past the dropped ones
    // in between.
    sendWithTool(R"(string:{"from": "last"})");

    ASSERT_TRUE(received.waitForCount(3));
    // One more pass of the loop with no virtual time gone by, so that a delivery too many would
    // show in the comparison.
    received.loop.advance(0s);
    EXPECT_EQ(received.userInfos, (std::vector<Json>{{{"from", "program"}, {"n", 1}},
                                                     {{"from", "tool"}, {"text", "Ид-7"}},
                                                     {{"from", "last"}}}));
}

TEST(SessionBusNotifications, AFloodIsTakenInBoundedTurnsAndWhatDoesNotFitIsDroppedAndCounted)
{
    PrivateBus bus;
    auto listener = bus.connect();
    auto poster = bus.connect();
    ASSERT_TRUE(listener && poster);
    std::vector<std::string> logged;
    SystemLog::ScopedSink log([&](std::string_view line) { logged.emplace_back(line); });
    Received received;
    // Stays empty if the posted work never ran. The check below then falls back on 3000, the
    // number posted, which is meant to exceed the limit per turn.
    std::optional<std::size_t> otherWorkRanAfter;
    auto observation = listener->observe(name, received.loop, [&](const Json& userInfo) {
        // The first takes its time, as a slow command does: meanwhile the rest of the flood waits all at once.
        if (received.userInfos.empty()) {
            // Work queued during the first delivery runs when the loop gets back to its queue. The
            // number received by then shows how many deliveries a turn made before letting other
            // work in.
            received.loop.post([&] { otherWorkRanAfter = received.userInfos.size(); });
            std::this_thread::sleep_for(300ms);
        }
        received.userInfos.push_back(userInfo);
    });

    // The string alone has the largest allowed size, and the JSON around it, {"n":""}, adds eight
    // characters, so the text is too long. Posting still succeeds; it is the listener that leaves
    // it out, and it is not among the drops counted below.
    EXPECT_TRUE(poster->post(name, {{"n", std::string(DistributedNotifications::largestUserInfo, 'x')}}));
    constexpr int posted = 3000;
    for (int n = 0; n < posted; ++n)
        ASSERT_TRUE(poster->post(name, {{"n", n}}));
    ASSERT_TRUE(received.waitForCount(SessionBusNotifications::posterLimit));
    // The condition never holds, so this simply runs the loop for 300ms to take in whatever is
    // still arriving.
    received.loop.waitFor([] { return false; }, 300ms);
    // The first drop is told at once, the others a minute later, together.
    received.loop.advance(2min);

    EXPECT_LE(otherWorkRanAfter.value_or(posted), SessionBusNotifications::deliveriesPerTurn);
    // Starting at -1 lets number 0 pass. Gaps are fine because of the drops, but a repeated or
    // earlier number is not.
    int last = -1;
    for (const Json& userInfo : received.userInfos) {
        ASSERT_TRUE(userInfo["n"].is_number()) << "the oversized one is left out";
        ASSERT_GT(userInfo["n"].get<int>(), last) << "in order";
        last = userInfo["n"];
    }
    ASSERT_EQ(logged.size(), 2u);
    const std::regex line("Quorvello: dropped ([0-9]+) notifications that came faster than it could take them");
    // The drops in both lines and the deliveries must add up to 3000. With 1 in the first line and
    // 2000 in the second, 999 must have been delivered.
    std::size_t dropped = 0;
    for (const std::string& text : logged) {
        std::smatch count;
        ASSERT_TRUE(std::regex_match(text, count, line)) << text;
        dropped += std::stoul(count[1]);
    }
    EXPECT_EQ(logged.front(), "Quorvello: dropped 1 notifications that came faster than it could take them");
    EXPECT_EQ(received.userInfos.size() + dropped, static_cast<std::size_t>(posted));
}

// A poster on a connection of its own, which knows when the bus has passed on what it posted.
struct Poster {
    // Opened without an address, so a Poster must be created while the private bus is up. Each one
    // is a separate sender on the bus, which is what the turns are shared between.
    SessionBus::Connection bus = SessionBus::open();

    void post(const Json& userInfo) const
    {
        ASSERT_EQ(sd_bus_emit_signal(bus.get(), "/com/example/Quorvello", "com.example.Quorvello", "changed", "s",
                                     userInfo.dump().c_str()),
                  1);
    }
    // Returns once the bus has handled everything posted before: it answers a call only after them.
    void passedOn() const
    {
        sd_bus_message* reply = nullptr;
        ASSERT_GE(sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetId", nullptr, &reply, ""),
                  0);
        // The reply belongs to the caller and has to be released here.
        sd_bus_message_unref(reply);
    }
};

TEST(SessionBusNotifications, APosterThatFloodsWaitsItsTurnLikeAnyOther)
{
    PrivateBus bus;
    auto listener = bus.connect();
    ASSERT_TRUE(listener);
    Received received;
    auto observation = listener->observe(name, received.loop, received.observer());
    const Poster flood;
    const Poster other;
    ASSERT_TRUE(flood.bus && other.bus);

    // The bus has said who each is.
    flood.post({{"flood", -1}});
    other.post({{"other", 0}});
    ASSERT_TRUE(received.waitForCount(2));

    // More than one poster may have waiting, so part of the flood has to be dropped.
    constexpr int flooded = 200;
    for (int n = 0; n < flooded; ++n)
        flood.post({{"flood", n}});
    // Order matters: the whole flood is through the bus before the other poster sends, so the
    // other's notification arrives last and can come early only by being given a turn.
    flood.passedOn();
    other.post({{"other", 1}});
    other.passedOn();
    // The two from the start, as many of the flood as one poster may have waiting, and the other
    // poster's one.
    ASSERT_TRUE(received.waitForCount(2 + SessionBusNotifications::posterLimit + 1));
    received.loop.waitFor([] { return false; }, 300ms);

    ASSERT_EQ(received.userInfos.size(), 2 + SessionBusNotifications::posterLimit + 1) << "the flood's excess dropped";
    // Positions 0 and 1 hold the two from the start. The flood's first comes next, then the other
    // poster's, ahead of the flood's remaining ones.
    EXPECT_EQ(received.userInfos[2], Json({{"flood", 0}}));
    EXPECT_EQ(received.userInfos[3], Json({{"other", 1}})) << "served at the flood's first turn";
}

TEST(SessionBusNotifications, ObservingEndsWithTheObservation)
{
    PrivateBus privateBus;
    auto bus = privateBus.connect();
    ASSERT_TRUE(bus);
    VirtualLoop loop;
    std::vector<Json> ended;
    std::vector<Json> kept;
    auto endedObservation = bus->observe(name, loop, [&](const Json& userInfo) { ended.push_back(userInfo); });
    // The second observer is the control: once it has received the notification, the empty list of
    // the first means that its observation ended, not that the signal was lost.
    auto keptObservation = bus->observe(name, loop, [&](const Json& userInfo) { kept.push_back(userInfo); });
    endedObservation.reset();
    EXPECT_TRUE(bus->post(name, {{"after", "the end"}}));
    ASSERT_TRUE(loop.waitFor([&] { return !kept.empty(); }, 10s));
    EXPECT_TRUE(ended.empty());
}

TEST(SessionBusNotifications, WithoutAnAddressTheUsersStandardBusIsTried)
{
    {
        // Unset and empty are treated alike. For effective user id 1000 the address is
        // unix:path=/run/user/1000/bus.
        ScopedEnv unset("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EXPECT_EQ(SessionBus::address(), "unix:path=/run/user/" + std::to_string(::geteuid()) + "/bus");
    }
    {
        ScopedEnv empty("DBUS_SESSION_BUS_ADDRESS", "");
        EXPECT_EQ(SessionBus::address(), "unix:path=/run/user/" + std::to_string(::geteuid()) + "/bus");
    }
    // The directory exists but has no socket in it. The given address is kept as it is, and
    // connecting fails instead of falling back on the standard bus.
    TempDir nowhere;
    ScopedEnv missing("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (nowhere / "bus").string());
    EXPECT_EQ(SessionBus::address(), "unix:path=" + (nowhere / "bus").string());
    EXPECT_FALSE(SessionBusNotifications::connect());
}

TEST(SessionBusNotifications, NotificationsOfAnotherUserAreDropped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to post as another user";
    // The bus has to admit other users, or the stranger would be turned away before the listener
    // could drop anything.
    PrivateBus bus(PrivateBus::Users::everyone);
    auto listener = bus.connect();
    ASSERT_TRUE(listener);
    Received received;
    auto observation = listener->observe(name, received.loop, received.observer());

    // The stranger is told this path, and the file's appearance is taken as the sign that it has
    // posted.
    const fs::path posted = bus.dir() / "posted";
    ChildProcess stranger({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           QUORVELLO_POST_NOTIFICATION_EXE, std::string(name), R"({"from": "nobody"})",
                           posted.string()});
    // Waits up to 10 seconds, 1000 tries of 10ms.
    for (int tries = 0; tries < 1000 && !fs::exists(posted); ++tries)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(posted)) << "the other user could not post";

    // Posted after the stranger's, so if that one were let through it would be in the list too.
    EXPECT_TRUE(listener->post(name, {{"from", "this user"}}));
    ASSERT_TRUE(received.waitForCount(1));
    received.loop.advance(0s);
    EXPECT_EQ(received.userInfos, (std::vector<Json>{Json{{"from", "this user"}}}));
}

} // namespace
} // namespace quorvello
