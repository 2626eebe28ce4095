/*
 * Drives RequestReceiver through the whole life of a request: JSON text goes in, a handler is
 * called with the command and its arguments, and the handler's answer ends up as a file named
 * after the request's id in Wire::replyDir(). Most tests call receive() directly on virtual time;
 * the later ones send the same text as a notification, first through a local double and then over
 * a D-Bus session bus. Each test sets up a temporary home before its receiver, and judges the
 * outcome by the recorded calls and by the files left in the reply folder.
 */
#include "commands/RequestReceiver.h"

#include "commands/Wire.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/Shell.h"
#include "support/LocalNotifications.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalNotifications;
using testing::PrivateBus;
using testing::readText;
using testing::TempHome;

// Both parts are taken as Json rather than text so that a test can put a wrong type in either
// place: request(5) has a number for its id, request("a", 5) a number for its command.
std::string request(const Json& id, const Json& cmd = "status")
{
    return Json{{"id", id}, {"cmd", cmd}, {"args", {{"x", 1}}}}.dump();
}

// The names of the reply files written so far (the markers of the requests taken are not replies).
std::set<std::string> replyFiles()
{
    // A set, because directory iteration comes in no particular order and the tests compare the
    // whole content of the folder.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Wire::replyDir()))
        if (entry.path().extension() != ".taken")
            names.insert(entry.path().filename().string());
    return names;
}

// Members are built in the order they are declared, so the home is in place and the loop and
// notifications exist before the receiver that refers to them; the receiver is also destroyed
// first. Keep it last.
class RequestReceiverTest : public ::testing::Test {
protected:
    // Answers at once unless a test says otherwise.
    RequestReceiver::Handler handler = [](const std::string& cmd, const Json&, RequestReceiver::Reply reply) {
        // The keys are given out of order and \xff is no valid UTF-8, so the written file shows
        // both the sorting and the replacement by U+FFFD.
        reply({{"ok", true}, {"cmd", cmd}, {"zeta", 1}, {"alpha", "Zed\xff"}});
    };
    std::vector<std::pair<std::string, Json>> handled;

    TempHome home;
    VirtualLoop loop;
    LocalNotifications notifications;
    // The handler member is looked up at each call, so a test can assign another one after the
    // receiver has been built. The call is recorded first, whatever that handler then does.
    RequestReceiver receiver{notifications, loop, [this](const std::string& cmd, const Json& args, auto reply) {
                                 handled.emplace_back(cmd, args);
                                 handler(cmd, args, std::move(reply));
                             }};
};

TEST_F(RequestReceiverTest, AnswersWithAPrivateReplyFileOfSortedPrettyJson)
{
    receiver.receive(request("Ид-7"));
    EXPECT_EQ(handled, (std::vector<std::pair<std::string, Json>>{{"status", {{"x", 1}}}}));
    const fs::path file = Wire::replyDir() / "Ид-7.json";
    EXPECT_EQ(readText(file),
              "{\n  \"alpha\": \"Zed\uFFFD\",\n  \"cmd\": \"status\",\n  \"ok\": true,\n  \"zeta\": 1\n}");
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits too, so the mode must be 0600 and nothing
    // more.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(RequestReceiverTest, DropsMalformedRequestsWithoutAReply)
{
    // Two entries are well-formed JSON that fails on size alone: the request followed by
    // largestRequest spaces is over the limit by its own length, and the one with 100 nested
    // arrays is balanced but too deep. The ids fail for being a number, empty, 65 letters long, or
    // for holding an underscore, a dot or a slash.
    for (const std::string& text : {std::string("not json"), std::string("[1]"), std::string("\"text\""),
                                    std::string("{}"), Json{{"id", "a"}}.dump(), Json{{"cmd", "status"}}.dump(),
                                    request(5), request("a", 5), request(""), request("a_b"), request("a.b"),
                                    request(std::string(65, 'a')), request("../x"),
                                    request("a") + std::string(RequestReceiver::largestRequest, ' '),
                                    R"({"id": "deep", "cmd": "status", "args": )" + std::string(100, '[')
                                        + std::string(100, ']') + "}"})
        receiver.receive(text);
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(replyFiles().empty());
}

TEST(RequestReplies, RepliesNobodyTookWithinAMinuteAreRemovedAtStartAndEveryMinute)
{
    TempHome home;
    VirtualLoop loop;
    LocalNotifications notifications;
    const auto age = [](const char* name, std::chrono::seconds ago) {
        const fs::path file = Wire::replyDir() / name;
        testing::writeText(file, "{}");
        // The age is set on the file itself, by the real file clock, since advancing the virtual
        // loop does not make a file any older.
        fs::last_write_time(file, fs::file_time_type::clock::now() - ago);
    };
    age("OLD.json", 61s);
    age("FRESH.json", 30s);
    {
        // The loop is not advanced while this receiver lives, so the removal at start must be
        // finished by the time it is destroyed.
        RequestReceiver receiver(notifications, loop, [](const std::string&, Json, RequestReceiver::Reply) {});
    }
    EXPECT_EQ(replyFiles(), std::set<std::string>{"FRESH.json"});

    // Built before LATER.json is written, so the removal at its start cannot be what takes that
    // file; only the one run every minute can.
    RequestReceiver receiver(notifications, loop, [](const std::string&, Json, RequestReceiver::Reply) {});
    age("LATER.json", 61s);
    loop.advance(1min);
    loop.advance(1min);   // the sweep of the minute before is done once the next one starts
    EXPECT_EQ(replyFiles(), std::set<std::string>{"FRESH.json"});
}

TEST_F(RequestReceiverTest, ArgumentsThatAreNoObjectCountAsNone)
{
    receiver.receive(R"({"id": "list", "cmd": "status", "args": [1, 2]})");
    receiver.receive(R"({"id": "text", "cmd": "status", "args": "x"})");
    receiver.receive(R"({"id": "none", "cmd": "status"})");
    ASSERT_EQ(handled.size(), 3u);
    // An array, a text and a missing field each reach the handler as an empty object, so handlers
    // need not check the type themselves.
    for (const auto& [cmd, args] : handled)
        EXPECT_EQ(args, Json::object());
    EXPECT_EQ(replyFiles(), (std::set<std::string>{"list.json", "text.json", "none.json"}));
}

TEST_F(RequestReceiverTest, ALaterReplyIsWrittenWhenItComes)
{
    handler = [this](const std::string&, const Json&, RequestReceiver::Reply reply) {
        // The reply is copied into the timer and called after the handler has returned, so it must
        // stay usable beyond that call.
        loop.after(1s, [reply] { reply({{"ok", true}}); });
    };
    receiver.receive(request("later"));
    EXPECT_FALSE(fs::exists(Wire::replyDir() / "later.json"));
    loop.advance(1s);
    EXPECT_EQ(readText(Wire::replyDir() / "later.json"), "{\n  \"ok\": true\n}");
    EXPECT_EQ(replyFiles(), std::set<std::string>{"later.json"}) << "nothing else left";
}

// The client stops waiting at its deadline: a request that could not be answered well before then is not carried out.
TEST_F(RequestReceiverTest, ARequestIsCarriedOutOnlyWellBeforeItsClientsDeadlineAndNeverOnceItsClientTookItBack)
{
    const double now = unixSeconds(Host::current().clock->now());
    // The line lies between 1.5 and 2.5 seconds left: now + 2.5 is carried out, now + 1.5 is not.
    // Null stands for leaving the field out, and a deadline that is no number, such as "soon",
    // counts as none.
    const std::vector<std::pair<Json, bool>> cases = {
        {now + 8, true}, {now + 2.5, true}, {now + 1.5, false}, {now - 60, false}, {nullptr, true}, {"soon", true},
    };
    for (const auto& [deadline, carriedOut] : cases) {
        Json text = *JsonText::parse(request("deadline"));
        if (!deadline.is_null())
            text["deadline"] = deadline;
        handled.clear();
        receiver.receive(text.dump());
        EXPECT_EQ(handled.size(), carriedOut ? 1u : 0u) << deadline.dump();
        // remove() returns whether there was a file, so this checks the reply and clears it in one
        // go. Every case uses the same id, and a marker left behind would make the next request
        // look taken already.
        EXPECT_EQ(fs::remove(Wire::replyDir() / "deadline.json"), carriedOut) << deadline.dump();
        EXPECT_EQ(fs::remove(Wire::takenMarker("deadline")), carriedOut) << deadline.dump();
    }

    // Its client stopped waiting while the app was held up, after the look at the deadline.
    handled.clear();
    // Taking the id first is what a client does to withdraw its request; the receiver then finds
    // it taken and neither calls the handler nor replies.
    ASSERT_EQ(Wire::take("given-up"), std::error_code()) << "the client has it";
    receiver.receive(request("given-up"));
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(replyFiles().empty());
}

TEST_F(RequestReceiverTest, RequestsArriveAsTheJsonOfTheNotification)
{
    // Only the first of the three counts: the second carries the request as an object where text
    // is expected, and the third has another notification name.
    notifications.post(Wire::requestName, {{"json", request("posted")}});
    notifications.post(Wire::requestName, {{"json", Json::parse(request("not-text"))}});
    notifications.post("com.zelmorand.Quorvello.other", {{"json", request("other")}});
    loop.runReady();
    EXPECT_EQ(replyFiles(), std::set<std::string>{"posted.json"});
}

// Posts the user info as a tool outside the program does.
void sendWithTool(const std::string& userInfoText)
{
    auto sent = Shell::run("/usr/bin/dbus-send", {"--session", "--type=signal", "/com/zelmorand/Quorvello",
                                                  "com.zelmorand.Quorvello.request", "string:" + userInfoText});
    ASSERT_EQ(sent.code, 0) << sent.out;
}

TEST(RequestRoad, ARequestFromAToolOnTheSessionBusIsAnswered)
{
    TempHome home;
    VirtualLoop loop;
    PrivateBus privateBus;
    auto bus = privateBus.connect();
    ASSERT_TRUE(bus);
    RequestReceiver receiver(*bus, loop, [](const std::string&, const Json&, RequestReceiver::Reply reply) {
        reply({{"ok", true}});
    });

    for (const std::string& refused : {std::string(65, 'a'), std::string("a_b"), std::string("a.b")})
        sendWithTool(Json{{"json", request(refused)}}.dump());
    sendWithTool(Json{{"json", "[1]"}}.dump());
    sendWithTool(Json::array({Json{{"json", request("in-a-list")}}}).dump());
    // The good request goes last, so that its reply marks the moment to look whether the earlier
    // ones left any.
    sendWithTool(Json{{"json", request("Ид-7")}}.dump());

    const fs::path answered = Wire::replyDir() / "Ид-7.json";
    ASSERT_TRUE(loop.waitFor([&] { return fs::exists(answered); }, 10s));
    EXPECT_EQ(readText(answered), "{\n  \"ok\": true\n}");
    EXPECT_EQ(replyFiles(), std::set<std::string>{"Ид-7.json"});
}

} // namespace
} // namespace quorvello
