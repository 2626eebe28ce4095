// A program that keeps a share of a processor core busy until a signal ends it, a fifth unless its argument gives the
// share in percent: the executable of test apps and agents that are at work.
#include <stdlib.h>
#include <time.h>

namespace {

double seconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    // Each second: busy for the share of it in CPU time, then asleep for the rest, so that waking up adds little.
    const double share = (argc > 1 ? ::atof(argv[1]) : 20) / 100;
    for (;;) {
        const double busyUntil = seconds(CLOCK_THREAD_CPUTIME_ID) + share;
        while (seconds(CLOCK_THREAD_CPUTIME_ID) < busyUntil) {
        }
        const timespec rest{0, static_cast<long>((1 - share) * 1e9)};
        ::nanosleep(&rest, nullptr);
    }
}
