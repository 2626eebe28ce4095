#pragma once

#include <functional>
#include <string_view>

// The system log. The program writes a few kinds of message there, each beginning "Quorvello: ": failed privileged
// commands, a rule that does not take every command, notifications dropped in a flood, a heartbeat that cannot be
// written, files polled for want of change notices and a removal cut short that cannot be read or finished. Tests
// catch them with a ScopedSink.
namespace quorvello::SystemLog {

using Sink = std::function<void(std::string_view message)>;

void write(std::string_view message);

// Sends every message to `sink` instead of the system log while it lives.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    Sink previous_;
};

} // namespace quorvello::SystemLog
