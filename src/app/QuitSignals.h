#pragma once

#include "core/Loop.h"
#include "core/UniqueFd.h"

#include <signal.h>

#include <array>
#include <functional>

namespace quorvello {

// SIGTERM, SIGINT and SIGHUP as a request to quit: the first one calls `onQuit` on the loop's thread (its handler
// only writes to a pipe that the loop watches); any later one ends the process at once, as the signal would have by
// itself, so that a quit that hangs can still be cut short. One at a time, for the life of the app; the former
// handlers come back when it goes.
class QuitSignals {
public:
    QuitSignals(Loop& loop, std::function<void()> onQuit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    static constexpr std::array<int, 3> numbers = {SIGTERM, SIGINT, SIGHUP};

    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::array<struct sigaction, numbers.size()> previous_{};
    ScopedTask watch_;
};

} // namespace quorvello
