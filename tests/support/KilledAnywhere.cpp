/*
 * Forks a child to repeat the work, kills it after a delay computed from the round, and tells from
 * its wait status what ended it.
 */
#include "support/KilledAnywhere.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvello::testing {

// Round 21 waits 300 + 20937 % 20000 = 1237 microseconds.
bool killedWhileRepeating(int round, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == -1)
        return false;
    if (child == 0) {
        try {
            for (;;)
                work();
        } catch (...) {
        }
        ::_exit(1);
    }
    ::usleep(static_cast<useconds_t>(300 + round * 997 % 20'000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace quorvello::testing
