// What a client is told about a request matches what the app did with it: a request that the client gave up on, as
// the app was stopped or had no room for the reply, is not carried out later; one that the app took is never told
// of as failed; an app that runs is never told of as one that may not.
#include "InstalledApp.h"

#include "commands/CliOutput.h"
#include "commands/RequestClient.h"
#include "commands/Wire.h"
#include "core/UniqueFd.h"
#include "platform/StateFiles.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramResult;

const std::vector<std::string> hold = {"hold", "--for", "30m", "--reason", "Training"};

class UnansweredRequests : public testing::AppAsRoot {
protected:
    Json holds() const
    {
        const auto reply = JsonText::parse(cli({"status", "--json"}).out).value_or(Json());
        EXPECT_EQ(reply["ok"], true) << reply;
        return reply["holds"];
    }
    // The reasons of the holds in force.
    std::set<std::string> heldReasons() const
    {
        std::set<std::string> reasons;
        for (const Json& held : holds())
            reasons.insert(held.value("reason", ""));
        return reasons;
    }
};

// Acts on the app once for each request's marker "<id>.taken" that appears in the reply folder, the app's or its
// client's: at once when the app runs, so mostly after the app took the request and before it answers (now and
// then before it has carried it out).
class OnEachTake {
public:
    explicit OnEachTake(std::function<void()> act)
        : act_(std::move(act)), inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (!inotify_ || ::inotify_add_watch(inotify_.get(), Wire::replyDir().c_str(), IN_CREATE) < 0)
            throw std::runtime_error("cannot watch the reply folder");
        thread_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    }

    // Once every marker made so far had its act, acts no more; gives how many acts there were.
    int finish()
    {
        thread_.request_stop();
        thread_.join();
        return acts_;
    }

private:
    // How many markers appeared since the last look, waiting up to `wait` for the first.
    int taken(std::chrono::milliseconds wait)
    {
        pollfd readable{inotify_.get(), POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0)
            return 0;
        int found = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(inotify_.get(), buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                found += event->len > 0 && std::string_view(event->name).ends_with(".taken") ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        return found;
    }

    void watch(const std::stop_token& stop)
    {
        for (int waiting = 0;;) {
            waiting += taken(std::chrono::milliseconds(waiting > 0 ? 0 : 50));
            if (waiting == 0 && stop.stop_requested())
                return;
            if (waiting == 0)
                continue;
            --waiting;
            act_();
            ++acts_;
        }
    }

    std::function<void()> act_;
    UniqueFd inotify_;
    int acts_ = 0;
    std::jthread thread_;
};

// The client waits 8 s for its reply. The app, stopped meanwhile, takes the request when it goes on: well before the
// client's wait ends it carries it out and answers in time; too close to the end, or after it, it does neither.
TEST_F(UnansweredRequests, AHoldAskedOfAStoppedAppIsMadeExactlyWhenTheClientIsToldSo)
{
    setUp();
    const auto app = startActive();
    for (const auto stopped : {3000ms, 6500ms, 10000ms}) {
        SCOPED_TRACE(std::to_string(stopped.count()) + " ms stopped");
        app->stop();
        ProgramResult told;
        std::thread client([&] { told = cli(hold); });
        std::this_thread::sleep_for(stopped);
        app->signal(SIGCONT);
        ASSERT_TRUE(app->resumes());
        client.join();

        const Json held = holds();
        EXPECT_EQ(told.status == 0, held.size() == 1) << told.out << told.err << held;
        if (stopped < 4s) {
            EXPECT_EQ(told.status, 0) << told.err;
        } else if (stopped > 8s) {
            EXPECT_EQ(told.err, "quorvello: " + RequestClient::couldNotAnswer({}) + "\n") << "it runs, stopped";
        }
        ASSERT_EQ(cli({"release"}).status, 0);
    }
}

// The app takes the request and is killed before it answers, or stopped for longer than its client waits on: the
// client says what it knows, that the app stopped running, or that it has not answered yet; of a status, which changes
// nothing, no more. A snapshot and a status answer a second or more after they are taken, which leaves the signal
// time to come first.
TEST_F(UnansweredRequests, ARequestTakenAndNotAnsweredIsToldOfAsFarAsItIsKnown)
{
    setUp();
    const struct {
        std::vector<std::string> words;
        int signal;
        std::string told;
    } cases[] = {
        {{"snapshot", "panel.png"}, SIGKILL,
         "Quorvello received the request but stopped running before it answered: it may or may not have carried it "
         "out. Check with quorvello status."},
        {{"status"}, SIGKILL, "Quorvello received the request but stopped running before it answered."},
        {{"status"}, SIGSTOP, "Quorvello received the request but hasn't answered yet."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.words[0] + ", " + strsignal(each.signal));
        const auto app = startActive();
        OnEachTake signalling([&] { app->signal(each.signal); });
        const ProgramResult told = cli(each.words);
        EXPECT_EQ(signalling.finish(), 1) << "the app's marker alone";
        EXPECT_EQ(told.status, CLI::receivedStatus) << told.out;
        EXPECT_EQ(told.err, "quorvello: " + each.told + "\n");
    }
}

// The app runs but cannot write its reply: its disk is full, has no free inodes, or its folder is read-only. Its
// client says that it runs and why it could not answer, the hold is not made, then or later, and once the folder
// can be written again the next one is.
TEST_F(UnansweredRequests, AnAppThatCannotWriteItsReplyIsToldOfAsRunningWithWhy)
{
    testing::SmallDisk disk{home.path()};
    if (!disk.mounted())
        GTEST_SKIP() << "needs root, for a disk of its own";
    fs::create_directories(StateFiles::dir());
    setUp();
    const auto app = startActive();
    const auto readOnly = [&] { ASSERT_TRUE(disk.readOnly(StateFiles::dir())); };
    const auto writable = [&] { disk.writable(StateFiles::dir()); };
    const struct {
        const char* name;
        std::function<void()> fail;
        std::function<void()> mend;
        const char* why;
    } cases[] = {
        {"a full disk", [&] { disk.fill(); }, [&] { disk.free(); }, "No space left on device"},
        {"a disk without free inodes", [&] { disk.fillFiles(); }, [&] { disk.free(); }, "No space left on device"},
        {"a read-only folder", readOnly, writable, "Read-only file system"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.fail();
        const ProgramResult told = cli(hold);
        each.mend();
        EXPECT_EQ(told.status, 1);
        EXPECT_EQ(told.err, "quorvello: Quorvello is running but couldn't answer: its folder ~/Library/Application "
                            "Support/Quorvello can't be written (" + std::string(each.why) + ").\n");
        EXPECT_EQ(holds(), Json::array()) << "not made later either";
        EXPECT_EQ(cli(hold).status, 0) << "made once the folder can be written";
        EXPECT_EQ(holds().size(), 1u);
        ASSERT_EQ(cli({"release"}).status, 0);
    }
}

// A hundred holds asked by four clients at once of an app stopped just after each take (mostly before it answers,
// now and then before it has made the hold), mostly for a moment and five times for 9 to 22 s: past the client's
// wait of 8 s, and past the 16 s that a client once waited for a request taken. No client is told that its hold
// failed, or that the app did not answer, when the hold was made; one told that it worked finds it made; one told
// that the app received it may find it made or not.
TEST_F(UnansweredRequests, NoClientIsToldOfAFailureWhenTheStoppedAppMadeItsHold)
{
    setUp();
    const auto app = startActive();
    constexpr int clients = 4;
    constexpr int each = 25;
    std::mt19937 random(62);
    std::set<int> longStops;
    while (longStops.size() < 5)
        longStops.insert(std::uniform_int_distribution<int>(0, clients * each - 20)(random));
    int takes = 0;
    // Stopped for a while that the test picks, then let go on.
    OnEachTake stopper([&] {
        const bool longStop = longStops.contains(takes++);
        std::uniform_int_distribution<int> milliseconds(longStop ? 9000 : 0, longStop ? 22000 : 300);
        app->signal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
        app->signal(SIGCONT);
    });
    std::map<std::string, ProgramResult> told;
    {
        std::mutex telling;
        std::vector<std::jthread> askers;
        for (int c = 0; c < clients; ++c)
            askers.emplace_back([&, c] {
                for (int n = 0; n < each; ++n) {
                    const std::string reason = "run " + std::to_string(c * each + n);
                    ProgramResult result = cli({"hold", "--for", "30m", "--reason", reason});
                    const std::lock_guard lock(telling);
                    told.emplace(reason, std::move(result));
                }
            });
    }
    EXPECT_EQ(stopper.finish(), clients * each) << "one marker for each request, the app's or its client's";

    const std::set<std::string> held = heldReasons();
    ASSERT_EQ(told.size(), std::size_t{clients * each});
    for (const auto& [reason, result] : told) {
        SCOPED_TRACE(reason + ": " + result.err);
        const bool made = held.contains(reason);
        if (result.status == 0) {
            EXPECT_TRUE(made);
        } else if (result.status == CLI::receivedStatus) {
            EXPECT_EQ(result.err,
                      "quorvello: " + RequestClient::received("hold", false)["message"].get<std::string>() + "\n");
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_FALSE(made) << "told that it failed, yet made";
        }
    }
}

} // namespace
} // namespace quorvello
