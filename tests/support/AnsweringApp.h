#pragma once

#include "core/Json.h"
#include "core/PollLoop.h"
#include "support/PrivateBus.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvello::testing {

// The app's end of the request road, played by the test on its own bus: a thread that takes every request posted
// there, records it and answers it at once with what `answer` gives. Another process (the real executable) asks it
// as it would ask the app.
class AnsweringApp {
public:
    using Answer = std::function<Json(const std::string& cmd, const Json& args)>;
    struct Request {
        std::string cmd;
        Json args;
    };

    // Listens on the bus before it returns; throws when it cannot.
    AnsweringApp(const PrivateBus& bus, Answer answer);
    ~AnsweringApp();
    AnsweringApp(const AnsweringApp&) = delete;
    AnsweringApp& operator=(const AnsweringApp&) = delete;

    // The requests answered so far, in their order.
    std::vector<Request> requests() const;

private:
    Answer answer_;
    PollLoop loop_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace quorvello::testing
