/*
 * Gives tests a non-blocking pipe whose writing end they can make unwritable and writable again.
 */
#include "support/FullPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quorvello::testing {

FullPipe::FullPipe()
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    reading_.reset(fds[0]);
    writing_.reset(fds[1]);
}

void FullPipe::fill() const
{
    const std::string chunk(4096, 'x');
    // Ends when the full pipe makes write return -1 with EAGAIN; a blocking end would hang here.
    while (::write(writing(), chunk.data(), chunk.size()) > 0) {
    }
}

void FullPipe::drain() const
{
    std::string chunk(65536, '\0');
    while (::read(reading(), chunk.data(), chunk.size()) > 0) {
    }
}

} // namespace quorvello::testing
