// The installed app while nothing happens: beside its heartbeat it writes nothing, not even the figures it keeps
// learning, which reach the preferences file at quit, and a kill leaves that file whole; it takes as many descriptors
// as the system lets it, which a desktop's usual limit would not, and maps neither an HTTP client nor cryptography while
// it talks no HTTP and has no phone paired.
#include "InstalledApp.h"

#include "platform/Heartbeat.h"
#include "platform/UserDefaults.h"
#include "support/PythonReaders.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvello {
namespace {

using namespace testing::prelude;

// Past the start-up, the first slow checks and the first battery readings, which learn the battery's capacity from
// the machine's discharging battery.
constexpr auto learning = 12s;

class QuietApp : public testing::SetUpApp {
protected:
    // The preferences file as a strict reader finds it.
    static Json preferences() { return testing::parsedByStrictPythonJson({UserDefaults::file()}).at(0); }
};

// The soft limit of open files of the process, as /proc shows it.
long openFilesLimit(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max open files")) {
            std::istringstream fields(line.substr(std::string_view("Max open files").size()));
            long soft = 0;
            fields >> soft;
            return soft;
        }
    return 0;
}

// The writes of 30 idle seconds, as strace sees them: every system call that writes, renames, deletes or creates a
// file, with the files it names.
std::vector<std::string> writesOf(pid_t pid)
{
    const auto traced = testing::runProgram(
        {"/usr/bin/timeout", "-s", "INT", "30", "/usr/bin/strace", "-f", "-y", "-qq", "-e",
         "trace=write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,sync_file_range,rename,renameat,renameat2,"
         "unlink,unlinkat,mkdir,mkdirat,truncate,ftruncate,fchmod,fchmodat,utimensat,open,openat,creat",
         "-p", std::to_string(pid)});
    std::vector<std::string> writes;
    std::istringstream lines(traced.err);
    for (std::string line; std::getline(lines, line);) {
        const bool opens = line.find("open") != std::string::npos;
        if (!opens || line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
            line.find("O_CREAT") != std::string::npos)
            writes.push_back(line);
    }
    return writes;
}

TEST_F(QuietApp, WritesNothingButItsHeartbeatAndTakesTheDescriptorsTheSystemLetsIt)
{
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    // A desktop's usual soft limit, which the app inherits.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit usual{std::min<rlim_t>(1024, limit.rlim_max), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    auto app = startActive();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(openFilesLimit(app->pid()), std::min<long>(static_cast<long>(limit.rlim_max), 65'536));
    const std::string maps = testing::readText("/proc/" + std::to_string(app->pid()) + "/maps");
    for (const char* library : {"libcurl", "libcrypto"})
        EXPECT_EQ(maps.find(library), std::string::npos) << "an app that talks no HTTP and has no phone maps no "
                                                         << library;

    std::this_thread::sleep_for(learning);
    const std::string beat = Heartbeat::file().string();
    int beats = 0;
    std::vector<std::string> others;
    for (const std::string& write : writesOf(app->pid())) {
        // The heartbeat's file and the one it trades names with; a wake-up of the app's own loop.
        if (write.find("renameat2(") != std::string::npos && write.find(beat) != std::string::npos)
            ++beats;
        else if (write.find(beat) == std::string::npos && write.find("<anon_inode:[eventfd]>") == std::string::npos)
            others.push_back(write);
    }
    EXPECT_GE(beats, 10) << "a beat every two seconds, as strace saw them";
    EXPECT_EQ(others, std::vector<std::string>{});
}

TEST_F(QuietApp, LearnedFiguresReachThePreferencesAtQuitAndAKillLeavesThemWhole)
{
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    auto app = startActive();
    std::this_thread::sleep_for(learning);
    EXPECT_FALSE(preferences().contains("fullWh")) << "kept in memory meanwhile";
    app->signal(SIGTERM);
    ASSERT_EQ(app->exitStatus(), 0);
    const Json quit = preferences();
    ASSERT_TRUE(quit.contains("fullWh")) << quit.dump();
    ASSERT_TRUE(quit["fullWh"].is_number());
    EXPECT_NE(quit["fullWh"], 70) << "learned from the machine's battery";

    app = startActive();
    std::this_thread::sleep_for(learning);
    app->signal(SIGKILL);
    app->exitStatus();
    EXPECT_EQ(preferences(), quit) << "the figures of the quit, whole";
}

} // namespace
} // namespace quorvello
