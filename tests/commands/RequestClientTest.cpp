#include "commands/RequestClient.h"

#include "commands/RequestReceiver.h"
#include "commands/Wire.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "host/RunningApps.h"
#include "platform/AppLock.h"
#include "platform/Heartbeat.h"
#include "platform/Procs.h"
#include "platform/StateFiles.h"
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
    // The app tells the time by the same clock as its client.
    ScopedHost host{{.clock = &loop}};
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
    // The app starts a second after the first request, which it misses, and answers every request from then on.
    void startAppAfterTheFirstRequest()
    {
        answer = [](const Json&, RequestReceiver::Reply reply) { reply({{"ok", true}}); };
        loop.after(1s, [this] { startApp(); });
    }
    Duration elapsed() const { return loop.now() - start; }
    // The heartbeat of an app of that process, beating now.
    void beat(pid_t pid) const
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(loop.now().time_since_epoch());
        writeText(Heartbeat::file(), std::to_string(seconds.count()) + " " + std::to_string(pid) + " "
                                         + std::to_string(Procs::startTime(pid).value_or(1)));
    }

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

// A request that the app has begun to carry out by the time the client's wait ends is waited for while the app's
// heartbeat shows it alive, 30 s more at most; without its reply then, or as soon as the app is gone, the client
// says that the request was received, and whether the app stopped running, and a later reply stays in the folder.
// One that the app has not begun is given up at once.
TEST_F(RequestClientTest, ARequestTheAppHasTakenIsWaitedForWhileTheAppLives)
{
    Duration replyAfter;
    answer = [&](const Json&, RequestReceiver::Reply reply) {
        loop.after(replyAfter, [reply] { reply({{"ok", true}}); });
    };
    startApp();
    const struct {
        const char* name;
        pid_t beating;
        Duration replyAfter;
        std::optional<Json> told;
        Duration waited;
    } cases[] = {
        {"alive, answering after the wait", ::getpid(), 37s, Json{{"ok", true}}, 37s},
        {"alive, answering later still", ::getpid(), 39s, RequestClient::received("hold", false), 38s},
        {"gone", ChildProcess().pid(), 9s, RequestClient::received("hold", true), 8s},
        {"no heartbeat", 0, 9s, RequestClient::received("hold", true), 8s},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        fs::remove_all(Wire::replyDir());
        StateFiles::remove(Heartbeat::file());
        if (each.beating != 0)
            beat(each.beating);
        replyAfter = each.replyAfter;
        const Time asked = loop.now();
        const auto told = client.attempt("hold", {}, 8s);
        EXPECT_EQ(told, each.told);
        EXPECT_EQ(loop.now() - asked, each.waited);
        loop.advance(each.replyAfter - each.waited);
        EXPECT_EQ(replyFiles().size(), told && RequestClient::isReceived(*told) ? 2u : 0u)
            << "the reply and its marker";
    }

    // An app that holds its lock but has not beaten yet still runs.
    StateFiles::remove(Heartbeat::file());
    {
        const UniqueFd lock = AppLock::take();
        replyAfter = 9s;
        EXPECT_EQ(client.attempt("hold", {}, 8s), RequestClient::received("hold", false));
        loop.advance(1s);
    }

    LocalNotifications nobody;
    RequestClient alone{&nobody, loop, loop, [this](Duration span) { loop.advance(span); }, {}};
    const Time asked = loop.now();
    EXPECT_EQ(alone.attempt("status", {}, 8s), std::nullopt);
    EXPECT_EQ(loop.now() - asked, 8s);
    const Json request = *JsonText::parse(nobody.posts().back().second.at("json").get<std::string>());
    EXPECT_EQ(Wire::take(request.at("id").get<std::string>()), std::errc::file_exists) << "taken back by the client";
}

// What a client is told of a request taken and not answered: whether the app stopped running, and for a status,
// which changes nothing, only that.
TEST(RequestClient, ARequestTakenAndNotAnsweredIsToldOfAsFarAsItIsKnown)
{
    const struct {
        const char* cmd;
        bool stopped;
        const char* message;
    } cases[] = {
        {"hold", false, "Quorvello received the request but hasn't answered yet: it may still carry it out. Check "
                        "with quorvello status."},
        {"hold", true, "Quorvello received the request but stopped running before it answered: it may or may not "
                       "have carried it out. Check with quorvello status."},
        {"status", false, "Quorvello received the request but hasn't answered yet."},
        {"status", true, "Quorvello received the request but stopped running before it answered."},
    };
    for (const auto& [cmd, stopped, message] : cases) {
        const Json told = RequestClient::received(cmd, stopped);
        EXPECT_EQ(told, (Json{{"pending", true}, {"message", message}})) << cmd << (stopped ? ", stopped" : "");
        EXPECT_TRUE(RequestClient::isReceived(told));
    }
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

// Silent, the app is told of as one that may not run; with its heartbeat or its lock, as one that runs.
TEST_F(ClientLaunchingTheApp, ARunningAppThatIsSilentGetsOneTryAndNoLaunch)
{
    running(::getpid());   // it ran before the request
    EXPECT_EQ(client.send("status", {}, 8s), didNotAnswer);
    EXPECT_EQ(elapsed(), 8s);
    EXPECT_EQ(notifications.posts().size(), 1u);
    EXPECT_FALSE(fs::exists(launches));

    const Json runsButSilent = {{"ok", false}, {"error", RequestClient::couldNotAnswer({})}};
    beat(::getpid());
    EXPECT_EQ(client.send("status", {}, 8s), runsButSilent);
    StateFiles::remove(Heartbeat::file());
    {
        const UniqueFd lock = AppLock::take();
        EXPECT_EQ(client.send("status", {}, 8s), runsButSilent);
    }
    EXPECT_EQ(client.send("status", {}, 8s), didNotAnswer);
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
    startAppAfterTheFirstRequest();
    EXPECT_EQ(client.send("status", {}, 8s), (Json{{"ok", true}}));
    EXPECT_EQ(elapsed(), 8s + 2500ms + 50ms);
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
    startAppAfterTheFirstRequest();
    EXPECT_EQ(client.send("status", {}, 8s), (Json{{"ok", true}}));
    EXPECT_EQ(elapsed(), 8s + 2500ms + 50ms);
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
    const SystemSteadyClock steady;
    const RequestClient client(bus.get(), clock, steady, [](Duration span) { std::this_thread::sleep_for(span); },
                               {});
    EXPECT_EQ(client.send("hold", {{"reason", "Ид-7"}}, 10s),
              (Json{{"ok", true}, {"cmd", "hold"}, {"args", {{"reason", "Ид-7"}}}}));
    EXPECT_TRUE(replyFiles().empty());
}

} // namespace
} // namespace quorvello
