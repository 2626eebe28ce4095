/*
 * Turns a burst of drops into few log lines: of five in quick succession, the first is logged at
 * once as 1 and the other four a minute later as 4.
 */
#include "hostlinux/DropReport.h"

#include "host/SystemLog.h"

#include <chrono>
#include <utility>

namespace quorvello {

using namespace std::chrono_literals;

DropReport::DropReport(Loop& loop, std::string what) : loop_(loop), what_(std::move(what)) {}

void DropReport::dropped()
{
    ++count_;
    if (!quietNow_)
        tell();
}

void DropReport::tell()
{
    // A minute without drops ends the quiet, so the next drop is told at once again.
    quietNow_ = count_ > 0;
    if (!quietNow_) {
        quiet_.reset();
        return;
    }
    SystemLog::write("Quorvello: dropped " + std::to_string(std::exchange(count_, 0)) + " " + what_);
    quiet_ = ScopedTask(loop_.after(1min, [this] { tell(); }));
}

} // namespace quorvello
