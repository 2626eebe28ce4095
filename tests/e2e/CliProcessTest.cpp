/*
 * Starts the built executable as agents and shells do and judges it from outside, by its exit
 * status, its output, the files it maps and the requests it puts on a bus. The usage text is
 * shared and read once; homes, machines and buses are made anew by the tests that need them. Where
 * a test expects something not to happen, it mostly pairs that with a case where the same means do
 * see it happen, so that silence counts as a result.
 */
#include "InstalledApp.h"
#include "agents/AgentEvents.h"
#include "commands/Wire.h"
#include "core/UniqueFd.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "host/RunningApps.h"
#include "host/SessionBus.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::runProgram;

// Read before the tests start. The first test refuses an empty text, which would otherwise match a
// tool that prints nothing.
const std::string usage = testing::readText(QUORVELLO_USAGE_GOLDEN);

TEST(CliProcess, TheExecutableWithCliFirstIsTheCommandLineTool)
{
    ASSERT_FALSE(usage.empty());
    for (const std::vector<std::string>& argv : {std::vector<std::string>{QUORVELLO_EXE, "cli", "--help"},
                                                 std::vector<std::string>{QUORVELLO_EXE, "cli"}}) {
        const auto result = runProgram(argv);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usage);
        EXPECT_EQ(result.err, "");
    }
}

TEST(CliProcess, ALinkNamedQuorvelloIsTheCommandLineToolWithoutADisplay)
{
    testing::TempDir dir;
    const auto link = dir / "quorvello";
    std::filesystem::create_symlink(QUORVELLO_EXE, link);
    // An agent may start the tool with little more than this environment.
    const std::vector<std::string> environment = {"HOME=" + dir.path().string(), "PATH=/usr/bin:/bin", "USER=nobody"};

    const auto bare = runProgram({link.string()}, "", environment);
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out, usage);

    // The link already selects the command line, and a leading cli after it is still accepted: the
    // verb here is help, not cli.
    const auto help = runProgram({link.string(), "cli", "help"}, "", environment);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);

    const auto unknown = runProgram({link.string(), "nap"}, "", environment);
    EXPECT_EQ(unknown.status, 2);
    // An unknown verb gets the whole usage after its message, while a known verb with missing
    // words, as below, gets its own line alone. Both go to standard output with status 2.
    EXPECT_EQ(unknown.out, "Unknown command 'nap'.\n\n" + usage);

    const auto usageError = runProgram({link.string(), "set", "battery_floor"}, "", environment);
    EXPECT_EQ(usageError.status, 2);
    EXPECT_EQ(usageError.out, "quorvello set <key> <value>\n");
    EXPECT_EQ(usageError.err, "");
}

// The kernel lists the path of each mapped file here, so a library's name found in the text means
// that the process has it mapped.
std::string mapsOf(pid_t pid)
{
    return testing::readText("/proc/" + std::to_string(pid) + "/maps");
}

// The process waits in a read of its standard input.
bool readsItsInput(pid_t pid)
{
    // The kernel gives the number of the system call a process is blocked in, then its arguments
    // in hex. On x86-64 read is 0, so a wait on standard input starts with "0 0x0 "; the last
    // blank ends the descriptor's number.
    const std::string readingFd0 = std::to_string(SYS_read) + " 0x0 ";
    return testing::readText("/proc/" + std::to_string(pid) + "/syscall").starts_with(readingFd0);
}

// Agents start the command-line roles on every hook: they load no Qt, which only the app role maps, and waiting for
// their input they have mapped none of the libraries that the core opens only on use (core/SystemLibrary.h) or that
// it compiles in.
TEST(CliProcess, OnlyTheAppRoleMapsQt)
{
    testing::InstalledApp installed;
    const auto app = installed.startActive();
    // The app's maps are the counterpart to the roles below: they show that these names can be
    // found where the libraries are loaded.
    const std::string appMaps = mapsOf(app->pid());
    EXPECT_NE(appMaps.find("libQt6Widgets.so"), std::string::npos);
    const auto library = installed.machine.path("/Applications/Quorvello.app/Contents/Frameworks/libQuorvelloApp.so");
    EXPECT_NE(appMaps.find(library), std::string::npos) << "the bundle's own library";

    testing::TempDir dir;
    const auto link = dir / "quorvello";
    std::filesystem::create_symlink(installed.executable(), link);
    const auto input = dir / "input";
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    // Opened for reading and writing, a named pipe does not wait for the other end on Linux. The
    // descriptor also keeps a writer in being, so the role's read blocks instead of finding the
    // end of its input.
    const UniqueFd writer(::open(input.c_str(), O_RDWR | O_CLOEXEC));
    const struct {
        const char* role;
        std::vector<std::string> argv;
    } roles[] = {
        {"the link's hook event", {link.string(), "event", "claude-code"}},
        {"the MCP server", {installed.executable(), "cli", "mcp"}},
    };
    for (const auto& [role, argv] : roles) {
        // The pipe's path arrives as $0 and the role's words as "$@". Because of exec the role
        // takes over the shell's pid, so process.pid() is the role itself.
        std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" < \"$0\"", input.string()};
        shell.insert(shell.end(), argv.begin(), argv.end());
        testing::ChildProcess process(shell);
        ASSERT_TRUE(testing::eventually([&] { return readsItsInput(process.pid()); })) << role;
        const std::string maps = mapsOf(process.pid());
        for (const char* library : {"libQt", "libQuorvelloApp", "libcrypto", "libxml2", "libicu", "libtomlplusplus"})
            EXPECT_EQ(maps.find(library), std::string::npos) << role << " maps " << library;
        // The maps give the resolved path, so the role started through the link shows the
        // installed executable too. This also rules out that the shell's maps were read.
        EXPECT_NE(maps.find(installed.executable()), std::string::npos) << role << " is the installed executable";
    }
}

TEST(CliProcess, AUsageErrorPostsNoRequestOnTheBus)
{
    using namespace std::chrono_literals;
    testing::TempHome home;
    testing::TempMachine machine;
    testing::PrivateBus bus;
    auto listener = bus.connect();
    ASSERT_TRUE(listener) << "the bus did not come up";
    VirtualLoop loop;
    int requests = 0;
    auto observation = listener->observe(Wire::requestName, loop, [&](const Json&) { ++requests; });
    ASSERT_TRUE(observation);

    // An unknown verb, a duration that `on` refuses, a key without its value and a preset without
    // a name.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"anyway"}, {"on", "--for", "10d"}, {"set", "battery_floor"}, {"preset"}}) {
        std::vector<std::string> argv{QUORVELLO_EXE, "cli"};
        argv.insert(argv.end(), words.begin(), words.end());
        EXPECT_EQ(runProgram(argv).status, 2) << words.front();
    }
    // The condition never holds, so the loop runs out its time and a request that was posted gets
    // the chance to be counted.
    loop.waitFor([] { return false; }, 300ms);
    EXPECT_EQ(requests, 0);

    // The listener does hear a request the tool posts.
    testing::ChildProcess asking({QUORVELLO_EXE, "cli", "status"});
    EXPECT_TRUE(loop.waitFor([&] { return requests == 1; }, 1min));
}

// No bus where the tool looks: none was ever there, or the one there has ended (its socket left behind, as a bus
// started for one run leaves it). The tool says so at once, and launches no app that would have no bus either.
TEST(CliProcess, WithoutASessionBusTheToolSaysSoAtOnceAndLaunchesNothing)
{
    using namespace std::chrono_literals;
    testing::InstalledApp installed;
    const auto ended = installed.bus.dir() / "ended";
    {
        // Binding makes the socket's file, and closing the descriptor leaves it behind. A
        // connection to it is then refused, whereas the "never" path has no file at all.
        const UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte is held back, so the path stays terminated.
        ended.string().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    for (const std::string& bus :
         {"unix:path=" + (installed.bus.dir() / "never").string(), "unix:path=" + ended.string()}) {
        SCOPED_TRACE(bus);
        const auto asked = std::chrono::steady_clock::now();
        const auto result = installed.cli({"status"}, std::vector<std::string>{
            "HOME=" + installed.home.path().string(), "PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + bus});
        // The limit covers the start of the process as well, so it leaves no room for a wait on a
        // bus or on a launched app.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("no session bus answers at " + bus), std::string::npos) << result.err;
        EXPECT_TRUE(Host::current().runningApps->withBundleId(Wire::bundleIdentifier).empty());
    }
}

// The hook's verb as an agent runs it: whatever happens, it prints nothing and exits with 0, soon.
TEST(CliProcess, TheHookEventVerbSaysNothingAndSucceedsWhateverHappens)
{
    using namespace std::chrono_literals;
    testing::TempHome home;
    const std::string stop = R"({"hook_event_name":"Stop","session_id":"s"})";
    const auto hookCall = [&](const std::string& input, const std::string& busAddress) {
        return runProgram({QUORVELLO_EXE, "cli", "event", "claude-code"}, input,
                          std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin",
                                                   "DBUS_SESSION_BUS_ADDRESS=" + busAddress});
    };
    // Folds the status and both outputs into one string: "0[][]" means status 0 and nothing
    // printed on either.
    const auto said = [](const testing::ProgramResult& run) {
        return std::to_string(run.status) + "[" + run.out + "][" + run.err + "]";
    };
    const auto recorded = [] { return std::filesystem::exists(AgentEvents::file("claude-code", "s")); };
    const std::string noBus = "unix:path=" + (home.path() / "no-bus").string();

    EXPECT_EQ(said(hookCall(stop, noBus)), "0[][]") << "without a bus";
    EXPECT_TRUE(recorded());
    // Removed so that the checks that follow cannot be met by this first call's file.
    std::filesystem::remove(AgentEvents::file("claude-code", "s"));
    // The first input is no JSON, and the second holds the byte 0xff, which is not valid UTF-8.
    // Neither may leave a record.
    for (const std::string input : {"Stop", "{\"hook_event_name\": \"Stop\", \"session_id\": \"s\xff\"}"}) {
        EXPECT_EQ(said(hookCall(input, noBus)), "0[][]") << input;
        EXPECT_FALSE(recorded());
    }

    // A bus that lets the hook connect but never answers keeps it a moment only.
    testing::PrivateBus bus;
    // Connecting once proves that the daemon is listening before it is stopped; the kernel can
    // then still queue the hook's connection.
    ASSERT_TRUE(bus.connect()) << "the bus did not come up";
    bus.daemon().stop();
    auto stalled = std::async(std::launch::async, [&] { return hookCall(stop, SessionBus::address()); });
    // The outcome is kept and judged after the bus runs again. Both get and the future's
    // destructor wait for the call to end, so a hook stuck on the stopped bus would otherwise hold
    // up the test.
    const bool ended = stalled.wait_for(10s) == std::future_status::ready;
    ::kill(bus.daemon().pid(), SIGCONT);
    EXPECT_TRUE(ended) << "the hook waited for the stopped bus";
    EXPECT_EQ(said(stalled.get()), "0[][]");
    // The earlier record was removed and the bad inputs left none, so this one comes from the
    // stalled call.
    EXPECT_TRUE(recorded());

    // Comes last, since it spoils the state folder that the records above are written to.
    testing::TempHome::blockStateFolder();
    EXPECT_EQ(said(hookCall(stop, noBus)), "0[][]") << "with an unwritable state folder";
}

} // namespace
} // namespace quorvello
