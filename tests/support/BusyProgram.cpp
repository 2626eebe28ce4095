// A program that keeps a fifth of a processor core busy until a signal ends it: the executable of test apps that
// are at work.
#include <time.h>

namespace {

double seconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main()
{
    for (;;) {
        const double busyUntil = seconds(CLOCK_MONOTONIC) + 0.02;
        while (seconds(CLOCK_MONOTONIC) < busyUntil) {
        }
        const timespec rest{0, 80'000'000};
        ::nanosleep(&rest, nullptr);
    }
}
