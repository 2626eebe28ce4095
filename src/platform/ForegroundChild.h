#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// A command that this process runs in the foreground and waits for, standing in for it as a wrapper does: the
// command shares the process group (and so the terminal) and starts with every signal's default action and none
// blocked. What the terminal sends its foreground group (Ctrl-C, Ctrl-\, a hang-up) reaches the command by itself;
// the signals that ask a program to end or to act which another process sends to this one are passed on to it, and
// none of them ends this process while the command runs. One at a time in a process.
class ForegroundChild {
public:
    // How the command ended: its exit status, or the signal that ended it (0 when none did).
    struct Ending {
        int status = 0;
        int signal = 0;
    };

    // The signals passed on.
    static constexpr std::array<int, 6> relayed = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2};

    // Starts the program (an absolute path) through Shell::startForeground and passes signals on from then until it
    // has ended. Nothing, with the former signal actions back, when it could not be started; errno tells why.
    static std::unique_ptr<ForegroundChild> start(const std::string& path, const std::vector<std::string>& args);
    // Waits for the command when nobody has.
    ~ForegroundChild();
    ForegroundChild(const ForegroundChild&) = delete;
    ForegroundChild& operator=(const ForegroundChild&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the command has ended and gives how. Nothing is passed on any more, and the former signal actions
    // are back, before the command is reaped: no signal can reach a process that takes its pid afterwards.
    Ending wait();

private:
    class Relay;
    ForegroundChild(std::unique_ptr<Relay> relay, pid_t pid);

    std::unique_ptr<Relay> relay_;
    pid_t pid_;
    std::optional<Ending> ending_;
};

// Ends this process by `signal` as its default action does, without a core dump, so that a shell sees it ended as
// the command it stood for did. Returns only when that signal does not end a process.
void endBySignal(int signal);

} // namespace quorvello
