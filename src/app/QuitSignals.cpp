/*
 * Turns the first quit signal into a call on the loop's thread. The handler sets a flag and writes
 * one byte to a pipe, whose watch drains it and calls back.
 */
#include "app/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorvello {

namespace {

// What the handler may touch: async-signal-safe values only.
volatile sig_atomic_t signalled = 0;
volatile sig_atomic_t wakeFd = -1;

void onSignal(int number)
{
    // The signal is blocked while its own handler runs, so the raised one takes its default effect
    // on return.
    if (signalled) {
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    signalled = 1;
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wakeFd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(Loop& loop, std::function<void()> onQuit)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    signalled = 0;
    wakeFd = writeEnd_.get();
    watch_ = loop.watch(readEnd_.get(), [this, onQuit = std::move(onQuit)] {
        // The read end does not block, so draining stops at an empty pipe.
        char drained[16];
        while (::read(readEnd_.get(), drained, sizeof drained) > 0) {
        }
        onQuit();
    });
    struct sigaction action{};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        ::sigaction(numbers[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals()
{
    // Without a pipe no handler was installed, and previous_ holds nothing to put back.
    if (!readEnd_)
        return;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        ::sigaction(numbers[i], &previous_[i], nullptr);
    wakeFd = -1;
}

} // namespace quorvello
