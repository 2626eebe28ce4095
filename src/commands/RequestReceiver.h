#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/DistributedNotifications.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace quorvello {

// The app's end of the request road: takes every request notification, checks the request and hands its command
// to the handler, then writes the handler's reply as the request's reply file. Reply files that nobody took within
// a minute (their client gave up) are removed, at start and every minute after.
class RequestReceiver {
public:
    // Takes the reply dictionary and writes it, atomically, as the reply file.
    using Reply = std::function<void(const Json& reply)>;
    // Runs one command and calls `reply` once, before it returns or later on the loop's thread. `args` is always
    // an object.
    using Handler = std::function<void(const std::string& cmd, Json args, Reply reply)>;

    // The longest request text taken; a longer one is dropped unread.
    static constexpr std::size_t largestRequest = 1024 * 1024;

    // Observes the request notification on the loop for as long as it lives.
    RequestReceiver(DistributedNotifications& notifications, Loop& loop, Handler handler);
    RequestReceiver(const RequestReceiver&) = delete;
    RequestReceiver& operator=(const RequestReceiver&) = delete;

    // Runs one request text. Dropped without a reply: text longer than largestRequest or that is not a JSON object
    // (nested too deep included), an "id" or a "cmd" that is missing or not a text, an identifier that
    // Wire::isValidId refuses, a "deadline" less than two seconds ahead, a request whose reply file finds no
    // room on disk and one that its client has taken back (Wire::take). "args" that is not an object counts as no arguments.
    void receive(std::string_view requestText) const;

private:
    // Removes, off the loop's thread, the reply files older than a minute.
    void sweepReplies();

    Handler handler_;
    std::unique_ptr<Registration> observation_;
    ScopedTask sweepTimer_;
    // The sweep running off the loop's thread; last, so that it is joined first.
    std::jthread sweep_;
};

} // namespace quorvello
