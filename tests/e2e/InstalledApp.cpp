/*
 * Drives an installed copy of the app from outside for the end-to-end tests: it starts processes,
 * runs the command-line roles, sends bus messages and reads the heartbeat file to learn which copy
 * is active. Construction installs the app into the emulated machine and then connects the bus;
 * the setup steps come after it, and the link that quorvello() and mcpTool() run exists only once
 * setUp() has run. Tick-based waits share one counter, which takes a change in the heartbeat's
 * text as a tick.
 */
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/Text.h"
#include "host/Host.h"
#include "platform/Heartbeat.h"
#include "platform/Procs.h"
#include "platform/Setup.h"
#include "platform/UserDefaults.h"
#include "support/BusCall.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvello::testing {

namespace {

ProgramResult runWith(std::vector<std::string> words, const std::vector<std::string>& before,
                      const std::optional<std::vector<std::string>>& environment)
{
    words.insert(words.begin(), before.begin(), before.end());
    return runProgram(words, "", environment);
}

// Whether a bus answers at the socket; a socket left behind by a test that was killed does not.
bool answers(const std::filesystem::path& socket)
{
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated; a longer
    // path would be cut short.
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

// Counts the ticks that the active app begins, by its heartbeat, until `stop` holds or more than `most` began; false
// when a hang's bound passed first. `stop` is asked before each look at the heartbeat, so that a beat after it held
// is never counted.
bool countTicks(const std::function<bool()>& stop, int most, int& counted)
{
    // The beat already in the file is the baseline, so only beats written after this call count.
    std::string last = readText(Heartbeat::file());
    counted = 0;
    return eventually(
        [&] {
            if (stop())
                return true;
            // Two beats between two looks count as one, so the count can fall short of the real
            // ticks but never exceed them.
            if (std::string now = readText(Heartbeat::file()); now != last) {
                last = std::move(now);
                ++counted;
            }
            return counted > most;
        },
        std::chrono::minutes(2));
}

} // namespace

UsersBusTurn::UsersBusTurn()
{
    std::filesystem::create_directories(socket().parent_path());
    // The lock is on a file beside the socket, since free() may remove the socket itself.
    // Close-on-exec keeps programs started by the test from inheriting the descriptor and holding
    // the turn after the test let go of it.
    turn_ = UniqueFd(::open((socket().string() + ".quorvello-tests").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // Blocks until the test that holds the turn closes its descriptor, which also happens when
    // that process is killed.
    if (!turn_ || ::flock(turn_.get(), LOCK_EX) != 0)
        throw std::runtime_error("cannot wait for the user's bus");
}

std::filesystem::path UsersBusTurn::socket()
{
    return "/run/user/" + std::to_string(::getuid()) + "/bus";
}

bool UsersBusTurn::free() const
{
    // symlink_status does not follow links, so a dangling link counts as present and goes on to
    // the probe.
    if (!std::filesystem::exists(std::filesystem::symlink_status(socket())))
        return true;
    if (answers(socket()))
        return false;
    std::filesystem::remove(socket());
    return true;
}

std::unique_ptr<InstalledApp> InstalledApp::onUsersBus()
{
    // The turn is taken before looking at the socket, so no other test can bring up its bus
    // between the look and the start of this one. Returning nothing destroys the turn and frees
    // the place.
    auto turn = std::make_unique<UsersBusTurn>();
    if (!turn->free())
        return nullptr;
    auto app = std::make_unique<InstalledApp>(UsersBusTurn::socket());
    app->usersBusTurn_ = std::move(turn);
    return app;
}

// bundle_ is declared before host_, so it exists when its address is taken here and is destroyed
// after host_.
InstalledApp::InstalledApp(std::optional<std::filesystem::path> busSocket)
    : bus(PrivateBus::Users::own, std::move(busSocket)), host_({.mainBundle = &bundle_})
{
    if (machine.control({"app", QUORVELLO_EXE, std::string(Wire::bundleIdentifier), "Quorvello"}).code != 0)
        throw std::runtime_error("the app could not be installed");
    bundle_.executable = executable();
    if (!bus.connect())
        throw std::runtime_error("the bus did not come up");
}

std::string InstalledApp::executable() const
{
    return machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello");
}

void InstalledApp::setUp() const
{
    // The prompt's answer has to be in place first, because the installs below go through it.
    if (machine.control({"prompt", "accept"}).code != 0)
        throw std::runtime_error("the password prompt could not be set");
    Setup::installWatchdog();
    Setup::installSudoers();
}

void InstalledApp::setUpAndOnboard() const
{
    setUp();
    if (!UserDefaults::set("onboardingDone", true))
        throw std::runtime_error("the onboarding could not be recorded");
}

std::unique_ptr<ChildProcess> InstalledApp::start(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), executable());
    return std::make_unique<ChildProcess>(arguments);
}

std::unique_ptr<ChildProcess> InstalledApp::startActive(std::vector<std::string> arguments) const
{
    auto app = start(std::move(arguments));
    // An EXPECT, because a fatal assertion cannot be used in a function that returns a value: the
    // caller gets the process even when it did not become active.
    EXPECT_TRUE(becomesActive(app->pid(), std::chrono::minutes(1))) << "the app did not become active";
    return app;
}

pid_t InstalledApp::activePid()
{
    // The file holds the beat's seconds, then the pid. A missing or cut-off text fails the
    // extraction and leaves pid at 0.
    std::istringstream beat(readText(Heartbeat::file()));
    long long seconds = 0;
    pid_t pid = 0;
    beat >> seconds >> pid;
    return pid;
}

pid_t InstalledApp::activeOf(std::initializer_list<pid_t> pids, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::find(pids.begin(), pids.end(), activePid()) != pids.end())
            return activePid();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// With ticks 3, `done` holding after the third beat gives true; a fourth beat first ends the count
// at 4, which is over the limit and gives false.
bool InstalledApp::withinTicks(int ticks, const std::function<bool()>& done)
{
    int counted = 0;
    return countTicks(done, ticks, counted) && counted <= ticks;
}

// The condition is inverted, so counting stops as soon as `holds` fails. With ticks 3 the limit
// passed is 2, and the third beat ends the wait with 3 counted, which is true; a failure after two
// beats leaves 2, which is false.
bool InstalledApp::holdsFor(int ticks, const std::function<bool()>& holds)
{
    int counted = 0;
    return countTicks([&] { return !holds(); }, ticks - 1, counted) && counted >= ticks;
}

std::vector<long long> InstalledApp::beatsWhile(const std::function<bool()>& watching)
{
    std::vector<long long> beats;
    while (watching()) {
        std::istringstream beat(readText(Heartbeat::file()));
        long long seconds = 0;
        // Only the latest kept time is compared, which is enough to drop repeated looks at one
        // beat; an unreadable text adds nothing.
        if (beat >> seconds && (beats.empty() || beats.back() != seconds))
            beats.push_back(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return beats;
}

std::string InstalledApp::busItem(pid_t pid)
{
    return "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-1";
}

std::optional<Json> InstalledApp::busItemTitle(pid_t pid)
{
    return busCall(busItem(pid), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                   {"ss", "org.kde.StatusNotifierItem", "Title"});
}

ProgramResult InstalledApp::cli(std::vector<std::string> words,
                                const std::optional<std::vector<std::string>>& environment) const
{
    return runWith(std::move(words), {executable(), "cli"}, environment);
}

ProgramResult InstalledApp::quorvello(std::vector<std::string> words,
                                      const std::optional<std::vector<std::string>>& environment) const
{
    return runWith(std::move(words), {machine.path("/usr/local/bin/quorvello")}, environment);
}

Json InstalledApp::setting(const std::string& key) const
{
    const auto reply = JsonText::parse(cli({"settings", "--json"}).out).value_or(Json());
    for (const Json& row : reply.value("settings", Json::array()))
        if (row.value("key", "") == key)
            return row["value"];
    // Becomes a JSON null, so a caller cannot tell a setting that is not listed from one whose
    // value is null.
    return nullptr;
}

Json InstalledApp::mcpTool(const std::string& tool, const Json& arguments) const
{
    // The handshake goes before the tool call. The notification carries no id and so gets no
    // answer; the call's id 2 is what picks its answer out below.
    const Json calls[] = {
        {{"jsonrpc", "2.0"},
         {"id", 1},
         {"method", "initialize"},
         {"params",
          {{"protocolVersion", "2025-06-18"},
           {"capabilities", Json::object()},
           {"clientInfo", {{"name", "test"}, {"version", "1"}}}}}},
        {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
        {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}},
    };
    std::string input;
    // One message per line: dump() without an indent writes no line breaks, and escapes those
    // inside strings.
    for (const Json& call : calls)
        input += call.dump() + "\n";
    const auto server = runProgram({machine.path("/usr/local/bin/quorvello"), "mcp"}, input);
    // Lines that are not JSON are passed over, and an answer without an id reads as 0. An error
    // answer to the call has no result, so it gives null rather than the whole output.
    for (const std::string_view line : Text::pieces(server.out, "\n"))
        if (auto answer = JsonText::parse(line); answer && answer->value("id", 0) == 2)
            return answer->value("result", Json());
    return server.out;
}

void InstalledApp::control(const std::vector<std::string>& args) const
{
    const auto result = machine.control(args);
    // A fatal failure here leaves only this function; the calling test runs on unless it checks
    // for it.
    ASSERT_EQ(result.code, 0) << result.out;
}

bool InstalledApp::stopped(pid_t pid)
{
    const auto info = Procs::info(pid);
    // A process that cannot be looked up counts as not stopped.
    return info && info->stopped;
}

void InstalledApp::post(const std::string& tool, const Json& userInfo)
{
    const std::string text = userInfo.dump();
    // Both commands emit the same signal with one string argument; any name other than "busctl"
    // takes the dbus-send branch.
    const auto posted = tool == "busctl"
        ? runProgram({"/usr/bin/busctl", "--user", "emit", "/com/zelmorand/Quorvello", "com.zelmorand.Quorvello",
                      "request", "s", text})
        : runProgram({"/usr/bin/dbus-send", "--session", "--type=signal", "/com/zelmorand/Quorvello",
                      "com.zelmorand.Quorvello.request", "string:" + text});
    ASSERT_EQ(posted.status, 0) << posted.err;
}

Json InstalledApp::request(const std::string& id, const std::string& cmd)
{
    // The request is itself dumped to a string under "json", so post() encodes it a second time:
    // the receiver parses the outer object, then the text inside it.
    return {{"json", Json{{"id", id}, {"cmd", cmd}, {"args", Json::object()}}.dump()}};
}

pid_t InstalledApp::openApp(const std::string& executable, const std::string& name, Launched& launched) const
{
    const std::string id = "com.example." + name;
    EXPECT_EQ(machine.control({"app", executable, id, name}).code, 0) << name;
    EXPECT_EQ(machine.run("/usr/bin/open", {"-b", id}).code, 0) << name;
    // The machine's open starts the process, so its pid is looked up by the bundle id instead of
    // taken from a child.
    const auto found = Host::current().runningApps->withBundleId(id);
    EXPECT_EQ(found.size(), 1u) << name;
    const pid_t pid = found.empty() ? 0 : found[0].pid;
    launched.pids.push_back(pid);
    return pid;
}

void AppAsRoot::SetUp()
{
    // Skipping returns from this function only, so an override that calls it has to ask
    // IsSkipped() before going on.
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
}

void SetUpApp::SetUp()
{
    AppAsRoot::SetUp();
    if (!IsSkipped())
        setUp();
}

Launched::~Launched()
{
    for (const pid_t pid : pids)
        ::kill(pid, SIGKILL);
}

} // namespace quorvello::testing
