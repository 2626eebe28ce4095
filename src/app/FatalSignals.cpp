#include "app/FatalSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvello::FatalSignals {

namespace {

constexpr std::array<int, 5> fatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the handlers touch: made before they are set, only read in them.
struct LogLine {
    std::array<char, 200> text{};
    std::size_t size = 0;
};
std::array<LogLine, fatal.size()> lines;
// Open for the life of the process: a handler may run as late as its last instruction.
int logSocket = -1;
sockaddr_un logAddress{};
alignas(16) std::array<char, 64 * 1024> handlerStack;

// The system log's own form, "<priority>program[pid]: message", as one datagram to its socket.
LogLine lineFor(int number)
{
    LogLine line;
    const int size = std::snprintf(line.text.data(), line.text.size(),
                                   "<%d>%s[%d]: Quorvello: ended by the signal SIG%s (%s)", LOG_USER | LOG_NOTICE,
                                   program_invocation_short_name, static_cast<int>(::getpid()),
                                   ::sigabbrev_np(number), ::strsignal(number));
    line.size = size < 0 ? 0 : std::min(static_cast<std::size_t>(size), line.text.size() - 1);
    return line;
}

void onFatal(int number)
{
    for (std::size_t i = 0; i < fatal.size(); ++i)
        if (fatal[i] == number && logSocket >= 0)
            ::sendto(logSocket, lines[i].text.data(), lines[i].size, MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&logAddress), sizeof logAddress);
    // The handler went back to the default as it began: the signal, held until it returns, ends the process then.
    ::raise(number);
}

void onBrokenPipe(int) {}

} // namespace

void catchThem()
{
    for (std::size_t i = 0; i < fatal.size(); ++i)
        lines[i] = lineFor(fatal[i]);
    logSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    logAddress.sun_family = AF_UNIX;
    std::strncpy(logAddress.sun_path, _PATH_LOG, sizeof logAddress.sun_path - 1);

    const stack_t own{.ss_sp = handlerStack.data(), .ss_flags = 0, .ss_size = handlerStack.size()};
    ::sigaltstack(&own, nullptr);
    struct sigaction ending{};
    ending.sa_handler = onFatal;
    ending.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&ending.sa_mask);
    for (const int number : fatal)
        ::sigaction(number, &ending, nullptr);

    struct sigaction failedWrite{};
    failedWrite.sa_handler = onBrokenPipe;
    failedWrite.sa_flags = SA_RESTART;
    sigemptyset(&failedWrite.sa_mask);
    ::sigaction(SIGPIPE, &failedWrite, nullptr);
}

void abortTold()
{
    struct sigaction silent{};
    silent.sa_handler = SIG_DFL;
    sigemptyset(&silent.sa_mask);
    ::sigaction(SIGABRT, &silent, nullptr);
    std::abort();
}

} // namespace quorvello::FatalSignals
