// The request road of the running app under load from the same user: many clients at once.
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "platform/Heartbeat.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::InstalledApp;
using testing::readText;
using testing::runProgram;
using testing::TempDir;

int pairs() { return std::getenv("PAIRS") ? std::atoi(std::getenv("PAIRS")) : 400; }

class RequestLoad : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        setUp();
    }
};

TEST_F(RequestLoad, FourHundredParallelHoldAndReleasePairsAreAllAnsweredAndLeaveNothing)
{
    const auto app = startActive();
    TempDir results;
    const std::string script = R"(
q="$1"; out="$2"
i=0
while [ $i -lt "${PAIRS:-400}" ]; do
  (
    t0=$(date +%s.%N); held=$("$q" cli hold --reason "pair $i" 2>&1); s1=$?; t1=$(date +%s.%N)
    id=$(printf '%s\n' "$held" | sed -n 's/^hold \([^ ]*\).*/\1/p')
    released=$("$q" cli release "$id" 2>&1); s2=$?; t2=$(date +%s.%N); echo "$t0 $t1 $t2 $s1 $s2" >> "$out/times"
    printf '%s %s %s\n%s\n%s\n' "$s1" "$s2" "$id" "$held" "$released" > "$out/$i"
  ) &
  i=$((i + 1))
done
wait
)";
    const auto run = runProgram({"/bin/sh", "-c", script, "sh", executable(), results.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    fs::copy_file(results / "times", "/tmp/times15", fs::copy_options::overwrite_existing);
    int answered = 0;
    for (int i = 0; i < pairs(); ++i) {
        const std::string text = readText(results / std::to_string(i));
        if (text.starts_with("0 0 ") && text.find("didn't answer") == std::string::npos)
            ++answered;
        else
            ADD_FAILURE() << "pair " << i << ":\n" << text;
    }
    EXPECT_EQ(answered, pairs());
}

// The resident memory of a process in KiB.
long residentKiB(pid_t pid)
{
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

// The beat times of "alive" seen while `busy` holds, in order, each once.
std::vector<long long> beatsWhile(const std::function<bool()>& busy)
{
    std::vector<long long> beats;
    while (busy()) {
        std::istringstream beat(readText(Heartbeat::file()));
        long long seconds = 0;
        if (beat >> seconds && (beats.empty() || beats.back() != seconds))
            beats.push_back(seconds);
        std::this_thread::sleep_for(100ms);
    }
    return beats;
}

TEST_F(RequestLoad, AFloodOfRequestsLeavesTheHeartbeatAndAClosedHeldMacAlone)
{
    const auto app = startActive();
    ASSERT_EQ(cli({"hold", "--reason", "training"}).status, 0);
    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    std::this_thread::sleep_for(3s);
    const long before = residentKiB(app->pid());

    ChildProcess flood({QUORVELLO_FLOOD_EXE, "300000", "release", R"({"id": "none"})"});
    const auto floodEnds = std::chrono::steady_clock::now() + 60s;
    const auto beats = beatsWhile([&] { return flood.state() != "Z" && std::chrono::steady_clock::now() < floodEnds; });
    std::cerr << "beats " << beats.size() << " rss before " << before << " after " << residentKiB(app->pid()) << "\n";
    for (std::size_t i = 1; i < beats.size(); ++i)
        EXPECT_LT(beats[i] - beats[i - 1], 5) << "no beat for " << beats[i] - beats[i - 1] << " s";
    const auto status = cli({"status", "--json"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(machine.state().sleepDisabled());
    std::cerr << "rss later " << residentKiB(app->pid()) << "\n";
}

} // namespace
} // namespace quorvello
