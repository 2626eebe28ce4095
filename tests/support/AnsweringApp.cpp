/*
 * Runs a poll loop on its own thread, which records each request under a mutex and replies with
 * the test's function; the constructor waits until that thread reports its connection.
 */
#include "support/AnsweringApp.h"

#include "commands/RequestReceiver.h"

#include <future>
#include <optional>
#include <stdexcept>

namespace quorvello::testing {

AnsweringApp::AnsweringApp(const PrivateBus& bus, Answer answer) : answer_(std::move(answer))
{
    std::promise<bool> listening;
    thread_ = std::thread([this, &bus, &listening] {
        auto connection = bus.connect();
        std::optional<RequestReceiver> receiver;
        if (connection)
            receiver.emplace(*connection, loop_, [this](const std::string& cmd, const Json& args, auto reply) {
                {
                    // The lock ends before answer_ runs, so that function may call requests()
                    // without a deadlock.
                    const std::lock_guard lock(mutex_);
                    requests_.push_back({cmd, args});
                }
                reply(answer_(cmd, args));
            });
        listening.set_value(connection != nullptr);
        if (connection)
            loop_.run();
    });
    if (!listening.get_future().get()) {
        // The destructor does not run after a throw here, and destroying a joinable thread would
        // end the program.
        thread_.join();
        throw std::runtime_error("the bus did not come up");
    }
}

AnsweringApp::~AnsweringApp()
{
    loop_.quit();
    thread_.join();
}

std::vector<AnsweringApp::Request> AnsweringApp::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace quorvello::testing
