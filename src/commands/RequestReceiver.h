#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/DistributedNotifications.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvello {

// The app's end of the request road: takes every request notification, checks the request and hands its command
// to the handler, then writes the handler's reply as the request's reply file.
class RequestReceiver {
public:
    // Takes the reply dictionary and writes it, atomically, as the reply file.
    using Reply = std::function<void(const Json& reply)>;
    // Runs one command and calls `reply` once, before it returns or later on the loop's thread. `args` is always
    // an object.
    using Handler = std::function<void(const std::string& cmd, const Json& args, Reply reply)>;

    // Observes the request notification on the loop for as long as it lives.
    RequestReceiver(DistributedNotifications& notifications, Loop& loop, Handler handler);
    RequestReceiver(const RequestReceiver&) = delete;
    RequestReceiver& operator=(const RequestReceiver&) = delete;

    // Runs one request text. Dropped without a reply: text that is not a JSON object, an "id" or a "cmd" that is
    // missing or not a text, and an identifier that Wire::isValidId refuses. "args" that is not an object counts
    // as no arguments.
    void receive(std::string_view requestText) const;

private:
    Handler handler_;
    std::unique_ptr<Registration> observation_;
};

} // namespace quorvello
