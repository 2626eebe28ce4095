#include "commands/RequestClient.h"

#include "commands/RequestReceiver.h"
#include "commands/Wire.h"
#include "core/VirtualLoop.h"
#include "host/RunningApps.h"
#include "platform/Procs.h"
#include "support/AnsweringApp.h"
#include "support/ChildProcess.h"
#include "support/LocalNotifications.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::LocalNotifications;
using testing::PrivateBus;
using testing::readText;
using testing::TempHome;
using testing::TempMachine;
using testing::writeText;

const Json didNotAnswer = {{"ok", false},
                           {"error", "Quorvello didn't answer. Is it running? Open /Applications/Quorvello.app"}};

std::vector<fs::path> replyFiles()
{
    return {fs::directory_iterator(Wire::replyDir()), fs::directory_iterator()};
}

// A client that waits in virtual time, and an app that may answer it through a receiver on the same loop.
class RequestClientTest : public ::testing::Test {
protected:
    // Whether and how the app answers; silent unless a test says otherwise.
    std::function<void(const Json& args, RequestReceiver::Reply)> answer;

    TempHome home;
    // Just after this process started: this process does not run since the first request, and the processes a
    // test starts do once a clock tick has passed (start times count whole ticks).
    VirtualLoop loop{Time(std::chrono::microseconds(Procs::startTime(::getpid()).value() + 1))};
    const Time start = loop.now();
    LocalNotifications notifications;
    RequestClient client{&notifications, loop, loop, [this](Duration span) { loop.advance(span); }, {}};

    // Makes the app run: it answers requests from now on.
    void startApp()
    {
        app = std::make_unique<RequestReceiver>(notifications, loop,
                                                [this](const std::string&, const Json& args, auto reply) {
                                                    if (answer)
                                                        answer(args, std::move(reply));
                                                });
    }
    // The app answers the second request and no other, as one that missed the first try.
    void answerTheSecondRequestOnly()
    {
        answer = [requests = 0](const Json&, RequestReceiver::Reply reply) mutable {
            if (++requests == 2)
                reply({{"ok", true}});
        };
    }
    Duration elapsed() const { return loop.now() - start; }

private:
    std::unique_ptr<RequestReceiver> app;
};

TEST_F(RequestClientTest, PostsARequestAndTakesItsReply)
{
    answer = [](const Json& args, RequestReceiver::Reply reply) { reply({{"ok", true}, {"args", args}}); };
    startApp();
    const auto reply = client.attempt("status", {{"x", 1}}, 8s);

    EXPECT_EQ(reply, (Json{{"ok", true}, {"args", {{"x", 1}}}}));
    EXPECT_EQ(elapsed(), 50ms);   // one look before the app could answer, one after
    EXPECT_TRUE(replyFiles().empty());
    ASSERT_EQ(notifications.posts().size(), 1u);
    const auto& [name, userInfo] = notifications.posts()[0];
    EXPECT_EQ(name, Wire::requestName);
    const std::string text = userInfo.at("json");
    EXPECT_EQ(text, Wire::json(*JsonText::parse(text)));
    const Json request = *JsonText::parse(text);
    EXPECT_EQ(request.at("cmd"), "status");
    EXPECT_EQ(request.at("args"), (Json{{"x", 1}}));
    EXPECT_EQ(request.at("deadline"), unixSeconds(start + 8s)) << "when the client stops waiting";
    EXPECT_TRUE(std::regex_match(request.at("id").get<std::string>(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
}

// The request names the time of day when its wait ends, while the wait itself is measured on a steady clock: a step
// of the system clock meanwhile, an hour ahead or back at every look, neither cuts it short nor draws it out.
TEST_F(RequestClientTest, AStepOfTheSystemClockNeitherCutsAWaitShortNorDrawsItOut)
{
    struct Leaping final : Clock {
        Leaping(const Clock& base, Duration leap) : base(base), leap(leap) {}
        Time now() const override { return base.now() + ++looks * leap; }
        const Clock& base;
        const Duration leap;
        mutable int looks = 0;
    };
    for (const Duration leap : {Duration(1h), Duration(-1h)}) {
        const Leaping wall(loop, leap);
        const RequestClient client(&notifications, wall, loop, [this](Duration span) { loop.advance(span); }, {});
        const Time asked = loop.now();
        EXPECT_EQ(client.attempt("status", {}, 8s), std::nullopt);
        EXPECT_EQ(loop.now() - asked, 8s);
        const Json request = *JsonText::parse(notifications.posts().back().second.at("json").get<std::string>());
        EXPECT_EQ(request.at("deadline"), unixSeconds(asked + leap + 8s)) << "the time of day that the app goes by";
    }
}

// A request that the app has begun to carry out by the time the client's wait ends gets that wait once more; a reply
// later still stays in the folder. One that the app has not begun is given up at once.
TEST_F(RequestClientTest, ARequestTheAppHasBegunIsWaitedForAsLongAgain)
{
    Duration replyAfter = 9s;
    answer = [&](const Json&, RequestReceiver::Reply reply) {
        loop.after(replyAfter, [reply] { reply({{"ok", true}}); });
    };
    startApp();
    EXPECT_EQ(client.attempt("status", {}, 8s), (Json{{"ok", true}}));
    EXPECT_EQ(elapsed(), 9s);
    EXPECT_TRUE(replyFiles().empty()) << "the reply and its marker are taken";

    replyAfter = 17s;
    Time asked = loop.now();
    EXPECT_EQ(client.attempt("status", {}, 8s), std::nullopt);
    EXPECT_EQ(loop.now() - asked, 16s);
    loop.advance(2s);
    EXPECT_EQ(replyFiles().size(), 2u) << "the reply and its marker";

    LocalNotifications nobody;
    RequestClient alone{&nobody, loop, loop, [this](Duration span) { loop.advance(span); }, {}};
    asked = loop.now();
    EXPECT_EQ(alone.attempt("status", {}, 8s), std::nullopt);
    EXPECT_EQ(loop.now() - asked, 8s);
    const Json request = *JsonText::parse(nobody.posts().back().second.at("json").get<std::string>());
    EXPECT_FALSE(Wire::take(request.at("id").get<std::string>())) << "taken back by the client";
}

TEST_F(RequestClientTest, AReplyFileThatIsNoObjectIsLeftUntilTheObjectComes)
{
    answer = [this](const Json&, RequestReceiver::Reply reply) {
        const Json request = *JsonText::parse(notifications.posts().back().second.at("json").get<std::string>());
        writeText(Wire::replyFile(request.at("id").get<std::string>()), "[1]");
        loop.after(1s, [reply] { reply({{"ok", true}}); });
    };
    startApp();
    EXPECT_EQ(client.attempt("status", {}, 8s), (Json{{"ok", true}}));
    EXPECT_EQ(elapsed(), 1s);
}

// A machine with an app bundle of the app's bundle identifier whose executable notes each launch and quits.
class ClientLaunchingTheApp : public RequestClientTest {
protected:
    TempMachine machine;
    const fs::path launches = fs::path(machine.root()) / "launches";

    // Records the process as a running app.
    void running(pid_t pid) const
    {
        const Json record = {{"pid", pid},
                             {"pidStart", Procs::startTime(pid).value()},
                             {"bundleId", Wire::bundleIdentifier},
                             {"bundlePath", "/Applications/Quorvello.app"}};
        ASSERT_EQ(machine.control({"set", "/runningApps", Json::array({record}).dump()}).code, 0);
    }

    void SetUp() override
    {
        const fs::path executable = home.path() / "Quorvello";
        writeText(executable, "#!/bin/sh\necho \"$$\" >> \"$QUORVELLO_ROOT/launches\"\n", fs::perms(0755));
        auto installed = machine.control({"app", executable.string(), std::string(Wire::bundleIdentifier),
                                          "Quorvello"});
        ASSERT_EQ(installed.code, 0) << installed.out;
    }
};

TEST_F(ClientLaunchingTheApp, ARunningAppThatIsSilentGetsOneTryAndNoLaunch)
{
    running(::getpid());   // it ran before the request
    EXPECT_EQ(client.send("status", {}, 8s), didNotAnswer);
    EXPECT_EQ(elapsed(), 8s);
    EXPECT_EQ(notifications.posts().size(), 1u);
    EXPECT_FALSE(fs::exists(launches));
}

TEST_F(ClientLaunchingTheApp, WithNoAppRunningItIsLaunchedOnceAndAskedAgain)
{
    EXPECT_EQ(client.send("status", {}, 8s), didNotAnswer);
    EXPECT_EQ(elapsed(), 8s + 2500ms + 8s);
    EXPECT_EQ(notifications.posts().size(), 2u);

    for (int tries = 0; tries < 1000 && !fs::exists(launches); ++tries)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(std::ranges::count(readText(launches), '\n'), 1);
}

TEST_F(ClientLaunchingTheApp, AnAppThatStartedSinceTheRequestIsAskedAgainWithoutALaunch)
{
    std::this_thread::sleep_for(20ms);   // two clock ticks: the child's start is a later tick than this process's
    ChildProcess launchedByAnotherClient;
    running(launchedByAnotherClient.pid());
    startApp();
    answerTheSecondRequestOnly();
    EXPECT_EQ(client.send("status", {}, 8s), (Json{{"ok", true}}));
    EXPECT_EQ(elapsed(), 2 * 8s + 2500ms + 50ms) << "the app took the first request: it was waited for twice as long";
    EXPECT_FALSE(fs::exists(launches));
}

TEST_F(ClientLaunchingTheApp, WithoutABusItSaysSoAtOnceAndLaunchesNothing)
{
    const testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere/bus");
    const RequestClient withoutBus{nullptr, loop, loop, [this](Duration span) { loop.advance(span); }, {}};
    EXPECT_EQ(withoutBus.attempt("status", {}, 8s), std::nullopt);
    const Json reply = withoutBus.send("hold", {{"reason", "x"}}, 8s);
    EXPECT_EQ(elapsed(), 0s);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(reply["error"].get<std::string>().find("no session bus answers at unix:path=/nowhere/bus"),
              std::string::npos);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(launches));
}

TEST_F(RequestClientTest, TheSecondTryAfterTheLaunchIsAnswered)
{
    TempMachine machine;   // without the app's bundle: launching it fails, which changes nothing
    startApp();
    answerTheSecondRequestOnly();
    EXPECT_EQ(client.send("status", {}, 8s), (Json{{"ok", true}}));
    EXPECT_EQ(elapsed(), 2 * 8s + 2500ms + 50ms) << "the app took the first request: it was waited for twice as long";
}

TEST(RequestRoad, AClientOnTheSessionBusGetsTheAppsReply)
{
    TempHome home;
    PrivateBus privateBus;
    const testing::AnsweringApp app(privateBus, [](const std::string& cmd, const Json& args) {
        return Json{{"ok", true}, {"cmd", cmd}, {"args", args}};
    });

    auto bus = privateBus.connect();
    const SystemClock clock;
    const SteadyClock waitClock;
    const RequestClient client(bus.get(), clock, waitClock, [](Duration span) { std::this_thread::sleep_for(span); },
                               {});
    EXPECT_EQ(client.send("hold", {{"reason", "Ид-7"}}, 10s),
              (Json{{"ok", true}, {"cmd", "hold"}, {"args", {{"reason", "Ид-7"}}}}));
    EXPECT_TRUE(replyFiles().empty());
}

} // namespace
} // namespace quorvello
