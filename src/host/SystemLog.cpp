/*
 * Hands each message to the sink set last, or to syslog when none is set; nested sinks must end in
 * reverse order.
 */
#include "host/SystemLog.h"

#include <syslog.h>

#include <mutex>
#include <string>
#include <utility>

namespace quorvello::SystemLog {

namespace {

std::mutex sinkMutex;
Sink currentSink;

} // namespace

void write(std::string_view message)
{
    std::lock_guard lock(sinkMutex);
    if (currentSink) {
        // Called with the mutex held, so a sink must not itself write to this log.
        currentSink(message);
        return;
    }
    const std::string text(message);
    ::syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

ScopedSink::ScopedSink(Sink sink)
{
    std::lock_guard lock(sinkMutex);
    previous_ = std::exchange(currentSink, std::move(sink));
}

ScopedSink::~ScopedSink()
{
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(previous_);
}

} // namespace quorvello::SystemLog
