#include "commands/CliEvent.h"

#include "agents/AgentEvents.h"
#include "host/Host.h"
#include "hostlinux/SessionBusNotifications.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <istream>
#include <string>

namespace quorvello::CLI {

namespace {

// How long the hook waits for each answer of the bus; the agent gives the whole hook ten seconds.
constexpr auto busPatience = std::chrono::seconds(2);

// Read in steps, so that the usual hook input of a few hundred bytes costs no buffer of the largest size.
std::string readAtMost(std::istream& in, std::size_t limit)
{
    std::string input;
    char step[16384];
    while (input.size() < limit && in) {
        in.read(step, static_cast<std::streamsize>(std::min(sizeof step, limit - input.size())));
        input.append(step, static_cast<std::size_t>(in.gcount()));
    }
    return input;
}

} // namespace

int event(const Invocation& call)
{
    try {
        const std::string input = readAtMost(call.terminal.in, AgentEvents::largestInput);
        if (!AgentEvents::record(call.word(0).value_or(""), input, Host::current().clock->now()))
            return 0;
        // Connected only now: a hook call that records nothing costs no connection.
        if (const auto bus = SessionBusNotifications::connect(busPatience))
            AgentEvents::announce(*bus);
    } catch (const std::exception&) {
        // What could not be recorded is lost; the agent's hook goes on all the same.
    }
    return 0;
}

} // namespace quorvello::CLI
