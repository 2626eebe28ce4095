#pragma once

#include "core/Loop.h"

#include <cstddef>
#include <string>

namespace quorvello {

// Counts what had to be dropped and says so in the system log, at most once a minute: the first drop is told at
// once, the ones after it together a minute later.
class DropReport {
public:
    // `what` names the things dropped in the log line: "Quorvello: dropped <count> <what>".
    DropReport(Loop& loop, std::string what);
    DropReport(const DropReport&) = delete;
    DropReport& operator=(const DropReport&) = delete;

    void dropped();

private:
    // Logs the count gathered, if any, and keeps quiet for a minute after.
    void tell();

    Loop& loop_;
    const std::string what_;
    std::size_t count_ = 0;
    // Running for a minute after each line logged.
    ScopedTask quiet_;
    bool quietNow_ = false;
};

} // namespace quorvello
