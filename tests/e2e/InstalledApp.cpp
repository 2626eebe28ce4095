#include "InstalledApp.h"

#include "commands/Wire.h"
#include "platform/Heartbeat.h"
#include "platform/Setup.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace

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
    if (machine.control({"prompt", "accept"}).code != 0)
        throw std::runtime_error("the password prompt could not be set");
    Setup::installWatchdog();
    Setup::installSudoers();
}

std::unique_ptr<ChildProcess> InstalledApp::start(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), executable());
    return std::make_unique<ChildProcess>(arguments);
}

std::unique_ptr<ChildProcess> InstalledApp::startActive(std::vector<std::string> arguments) const
{
    auto app = start(std::move(arguments));
    EXPECT_TRUE(becomesActive(app->pid(), std::chrono::seconds(10))) << "the app did not become active";
    return app;
}

pid_t InstalledApp::activePid()
{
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

} // namespace quorvello::testing
