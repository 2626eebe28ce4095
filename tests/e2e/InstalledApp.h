#pragma once

#include "core/Json.h"
#include "core/UniqueFd.h"
#include "host/Fakes.h"
#include "support/ChildProcess.h"
#include "support/Prelude.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello::testing {

// A test's turn at the user's standard bus place, /run/user/<uid>/bus, where a process started without a bus address
// looks. Tests that need the place take turns: the constructor waits for this one's.
class UsersBusTurn {
public:
    UsersBusTurn();

    static std::filesystem::path socket();
    // No bus of the user's own answers there: the place is free (a socket left by a killed test is removed).
    bool free() const;

private:
    UniqueFd turn_;
};

struct Launched;

// The real app installed in the /Applications of an emulated machine of the test's own, with a HOME and a session
// bus of the test's own; the app runs without a display.
class InstalledApp {
public:
    // The bus listens at `busSocket` when given, else in a folder of its own.
    explicit InstalledApp(std::optional<std::filesystem::path> busSocket = std::nullopt);
    // The app with its bus at the user's standard place (/run/user/<uid>/bus), where a process started without a
    // bus address looks, as agents start the command-line roles. Tests that ask for it take turns; nothing when a
    // bus of the user's own is there.
    static std::unique_ptr<InstalledApp> onUsersBus();

    // The installed executable.
    std::string executable() const;
    // The one-time setup done through the machine's password prompt, as the app does it: the watchdog agent, the
    // sudoers rule and the command-line link. Installs a file owned by root.
    void setUp() const;
    // The setup done and the first run finished, as a person leaves the app after the welcome: the popover then
    // shows the panel's tabs and no longer opens by itself.
    void setUpAndOnboard() const;
    // Starts a copy of the app.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments = {}) const;
    // Starts the app and waits for it to become the active one.
    std::unique_ptr<ChildProcess> startActive(std::vector<std::string> arguments = {}) const;

    // The process whose heartbeat says it is the active app: the pid in "alive", or 0.
    static pid_t activePid();
    // Waits, in real time, for one of the processes to become the active app (it beats first on its first tick,
    // 2 s after its start-up) and gives it; 0 when none did within the limit.
    static pid_t activeOf(std::initializer_list<pid_t> pids, std::chrono::seconds limit);
    static bool becomesActive(pid_t pid, std::chrono::seconds limit) { return activeOf({pid}, limit) == pid; }
    // Whether `done` comes to hold before more than `ticks` of the active app's ticks begin, as its heartbeat shows
    // them: a measure of the app's own pace, whatever a busy computer's, where a beat that the test was kept from
    // seeing counts as none. Bounded in time only against a hang.
    static bool withinTicks(int ticks, const std::function<bool()>& done);
    // Whether `holds` holds throughout the next `ticks` ticks of the active app.
    static bool holdsFor(int ticks, const std::function<bool()>& holds);
    // The distinct beat times of "alive", in whole seconds, seen while `watching` holds, in order.
    static std::vector<long long> beatsWhile(const std::function<bool()>& watching);
    // The name of the item in the desktop's tray over the session bus of the app of the pid, and the item's title as a
    // panel reads it: nothing while the item does not answer.
    static std::string busItem(pid_t pid);
    static std::optional<Json> busItemTitle(pid_t pid);

    // `Quorvello cli <words>`, in the test's environment or the one given.
    ProgramResult cli(std::vector<std::string> words,
                      const std::optional<std::vector<std::string>>& environment = std::nullopt) const;
    // `quorvello <words>` through the link that the setup made.
    ProgramResult quorvello(std::vector<std::string> words,
                            const std::optional<std::vector<std::string>>& environment = std::nullopt) const;

    // The value of a setting as `Quorvello cli settings --json` shows it; null when it shows none.
    Json setting(const std::string& key) const;
    // The result of one call of an MCP tool, through the MCP server of `quorvello mcp` initialised as an agent does;
    // its whole output when it gave no answer to the call.
    Json mcpTool(const std::string& tool, const Json& arguments) const;

    // Installs an app bundle running `executable` as "com.example.<name>" and starts it with the machine's open: its
    // pid, kept in `launched`; 0 when it did not start.
    pid_t openApp(const std::string& executable, const std::string& name, Launched& launched) const;

    // Runs the machine's control tool, which must succeed.
    void control(const std::vector<std::string>& args) const;
    // Whether the process is paused (stopped by a signal).
    static bool stopped(pid_t pid);

    // Posts a request to the app as the bus tools do; `tool` is "dbus-send" or "busctl".
    static void post(const std::string& tool, const Json& userInfo);
    // The user info of a request with this id and command word, without arguments.
    static Json request(const std::string& id, const std::string& cmd);

private:
    // Held while the bus is at the user's standard place; let go of last.
    std::unique_ptr<UsersBusTurn> usersBusTurn_;

public:
    TempMachine machine;
    TempHome home;
    PrivateBus bus;

private:
    FakeMainBundle bundle_;
    ScopedHost host_;
};

// A test of the installed app that does its one-time setup itself; skipped unless the test runs as root, since the
// setup installs a file owned by root.
class AppAsRoot : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override;
};

// A test of the installed app after its one-time setup; skipped unless the test runs as root.
class SetUpApp : public AppAsRoot {
protected:
    void SetUp() override;
};

// Ends the apps the machine started for the test, which are not its children.
struct Launched {
    std::vector<pid_t> pids;
    ~Launched();
};

} // namespace quorvello::testing
