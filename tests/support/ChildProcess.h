#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorvello::testing {

// A child process started by the test (running its program by the time the constructor returns) and killed (and
// reaped) at the end of its life together with the processes it started, so no test leaves a process behind. By
// default it sleeps for a minute.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv = {"/bin/sleep", "60"});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Kills the child and its process group now and waits for the child.
    void kill();
    // Sends the signal to the child.
    void signal(int number) const;
    // Sends the signal to the child and whatever it started, as a terminal's Ctrl+C sends SIGINT to what runs in it.
    void signalAll(int number) const;
    // Waits, for at most `seconds`, for the child to end, and gives its exit status, or 128 plus the signal that
    // ended it; -1 when it still runs.
    int exitStatus(int seconds = 10);
    // The state letter of /proc/<pid>/stat ("S" sleeping, "T" stopped, ...), or "" when gone.
    std::string state() const;
    // Stops the child (SIGSTOP) and waits until it shows as stopped.
    void stop() const;
    // Waits until the child runs again after a stop (for at most a minute, a bound only against a hang); false when
    // it stays stopped.
    bool resumes() const;
    // Whether a stop was ever sent to it and not undone: it shows as stopped, or the stop waits to be delivered.
    // Unlike the state alone, this does not depend on how soon the child is scheduled.
    bool stopSent() const;

private:
    pid_t pid_ = -1;
};

// A program that runs, doing nothing, until a signal ends it: an executable for test apps and agents.
std::string idleProgram();
// A program that keeps a share of a core busy until a signal ends it, a fifth unless its argument gives the percent:
// an executable for test apps and agents at work.
std::string busyProgram();
// A translucent system tray of our own (ArgbTray.cpp): quorvello-argb-tray RRGGBB [height].
std::string argbTray();

} // namespace quorvello::testing
