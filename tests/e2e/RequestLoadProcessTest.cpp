// The request road of the running app against what a same-user process and bad luck do to it: a request nested
// too deep, a flood, hundreds of clients at once, clients waiting through a crash.
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "host/Host.h"
#include "host/RunningApps.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace quorvello {
namespace {

using namespace testing::prelude;

// The resident memory of a process in KiB.
long residentKiB(pid_t pid)
{
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

// Runs `clients` copies of the shell command `client` at once (each given its number as $1 and the executable as
// $2) and gives what each wrote, its exit status first.
std::vector<std::string> runAtOnce(int clients, const std::string& client, const std::string& executable)
{
    TempDir results;
    const std::string script = R"(i=0
while [ $i -lt "$4" ]; do
  (out=$(sh -c "$3" sh $i "$1" 2>&1); echo "$? $out" > "$2/$i") &
  i=$((i + 1))
done
wait)";
    const auto run = runProgram(
        {"/bin/sh", "-c", script, "sh", executable, results.path().string(), client, std::to_string(clients)});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> outputs;
    for (int i = 0; i < clients; ++i)
        outputs.push_back(readText(results / std::to_string(i)));
    return outputs;
}

std::set<std::string> replyFiles()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Wire::replyDir()))
        names.insert(entry.path().filename().string());
    return names;
}

class RequestLoad : public testing::SetUpApp {
protected:
    Json status() const { return JsonText::parse(cli({"status", "--json"}).out).value_or(Json()); }
};

TEST_F(RequestLoad, ARequestNestedTooDeepIsDroppedAndTheAppGoesOn)
{
    const auto app = startActive();
    std::string args;
    for (int level = 0; level < 80'000; ++level)
        args += R"({"a":)";
    args += "1" + std::string(80'000, '}');
    const std::string deep = R"({"id": "deep", "cmd": "status", "args": )" + args + "}";
    ASSERT_GT(deep.size(), 400'000u);
    ASSERT_TRUE(bus.connect()->post(Wire::requestName, {{"json", deep}}));

    EXPECT_EQ(status()["ok"], true) << "answered after it";
    EXPECT_EQ(app->state(), "S") << "still running";
    EXPECT_EQ(activePid(), app->pid());
    EXPECT_FALSE(fs::exists(Wire::replyFile("deep")));
}

// One sender floods the app; another client's status is answered meanwhile as if there were no flood (a second for
// the fresh energy reading it waits for), and the heartbeat keeps its two-second cadence. Within 2 s, or twice the
// slowest status before the flood where the machine is too busy for that: a busy machine slows a status in proportion,
// not by a constant, and the flooder and the bus take cores of their own from a machine that has none to spare.
TEST_F(RequestLoad, AFloodFromOneSenderLeavesOtherClientsServedTheHeartbeatItsCadenceAndAClosedHeldMacAwake)
{
    const auto app = startActive();
    ASSERT_EQ(cli({"hold", "--reason", "Training"}).status, 0);
    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    ASSERT_TRUE(eventually([&] { return status()["lid_closed"] == true; }));
    const long before = residentKiB(app->pid());
    const auto timed = [&] {
        const auto asked = std::chrono::steady_clock::now();
        const auto answer = cli({"status"});
        return std::pair(answer, std::chrono::steady_clock::now() - asked);
    };
    std::chrono::steady_clock::duration slowest{};
    for (int ask = 0; ask < 3; ++ask)
        slowest = std::max(slowest, timed().second);
    const auto bound = std::max<std::chrono::steady_clock::duration>(2s, slowest * 2);

    ChildProcess flood({QUORVELLO_FLOOD_EXE, "300000", "release", R"({"id": "none"})"});
    std::atomic<bool> asking = true;
    std::optional<std::chrono::steady_clock::time_point> sent;
    std::vector<long long> beats;
    std::thread heartbeat([&] {
        beats = beatsWhile([&] {
            if (!sent && flood.state() == "Z")
                sent = std::chrono::steady_clock::now();
            return asking || !sent || std::chrono::steady_clock::now() < *sent + 3s;
        });
    });
    const auto ms = [](auto duration) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    };
    for (int ask = 0; ask < 10; ++ask) {
        const auto [answer, took] = timed();
        EXPECT_EQ(answer.status, 0) << "status " << ask << ": " << answer.err;
        EXPECT_LT(took, bound) << "status " << ask << " took " << ms(took) << " ms; " << ms(slowest) << " ms before";
    }
    asking = false;
    heartbeat.join();
    ASSERT_GE(beats.size(), 3u);
    for (std::size_t i = 1; i < beats.size(); ++i)
        EXPECT_LE(beats[i] - beats[i - 1], 3) << "no heartbeat for " << beats[i] - beats[i - 1] << " s";

    const Json after = status();
    EXPECT_EQ(after["keeping_awake"], true);
    EXPECT_EQ(after["holds"].size(), 1u);
    EXPECT_TRUE(machine.state().sleepDisabled());
    EXPECT_FALSE(machine.state().sleepState().asleep);
    EXPECT_EQ(cli({"watchdog"}).out, "alive\n");
    EXPECT_LT(residentKiB(app->pid()), before + 20'000) << "memory back near " << before << " KiB";
}

TEST_F(RequestLoad, FourHundredParallelHoldAndReleasePairsAreAllAnsweredAndLeaveNothing)
{
    // The reply to a client that gave up long ago.
    const fs::path untaken = Wire::replyFile("GAVE-UP");
    testing::writeText(untaken, R"({"ok": true})");
    fs::last_write_time(untaken, fs::file_time_type::clock::now() - 2min);
    const auto app = startActive();
    const auto outputs = runAtOnce(400, R"(
        held=$("$2" cli hold --reason "pair $1") || exit 1
        id=$(printf '%s\n' "$held" | sed -n 's/^hold \([^ ]*\).*/\1/p')
        "$2" cli release "$id")", executable());
    int answered = 0;
    for (const std::string& output : outputs) {
        if (output.starts_with("0 ") && output.find("released 1") != std::string::npos)
            ++answered;
        else
            ADD_FAILURE() << output;
    }
    EXPECT_EQ(answered, 400);
    EXPECT_EQ(status()["holds"], Json::array());
    // The reply leaves the released holds out at once; the switch follows at the next tick.
    EXPECT_TRUE(eventually([&] { return !machine.state().sleepDisabled(); }, 20s));
    EXPECT_TRUE(replyFiles().empty());
}

TEST_F(RequestLoad, TenClientsWaitingThroughACrashAreAllAnswered)
{
    auto app = startActive();
    // A sudo that dawdles (as one does that looks its host name up in vain) makes the next start-up slow.
    ASSERT_EQ(machine.control({"knob", "sudo.slow", "1000"}).code, 0);
    app->stop();
    std::thread clients([&] {
        const auto outputs = runAtOnce(10, R"("$2" cli status --json)", executable());
        for (const std::string& output : outputs)
            EXPECT_TRUE(output.starts_with("0 {")) << output;
    });
    // Their requests reach the stopped app, which dies with them.
    std::this_thread::sleep_for(1s);
    app->kill();
    clients.join();

    const auto running = Host::current().runningApps->withBundleId(Wire::bundleIdentifier);
    EXPECT_FALSE(running.empty()) << "relaunched";
    // The copies the clients launched are no children of the test.
    for (const auto& copy : running)
        ::kill(copy.pid, SIGKILL);
}

} // namespace
} // namespace quorvello
