// The confirmation's two actions: turning "Approve everything" on with the chosen end, and off, each told in one
// sentence, with the status kept current after either.
#include "engine/Engine.h"

#include "agents/ApproveWindow.h"

#include <exception>

namespace quorvello {

namespace {

// The sentence for the person: `done` when the step returned, else what stopped it.
template <typename Step>
std::string outcome(Step step, const char* done)
{
    try {
        step();
        return done;
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace

std::string Engine::turnApproveOn(AutoApprove::Ends ends)
{
    const auto hours = ends == AutoApprove::Ends::time ? std::optional<double>(8) : std::nullopt;
    std::string said =
        outcome([&] { AutoApprove::turnOn(ends, hours); }, "On. New Claude Code and Codex sessions won't ask.");
    refreshApprove();
    return said;
}

std::string Engine::turnApproveOff()
{
    std::string said = outcome([] { AutoApprove::window().turnOff(); },
                               "Off. Your previous Claude Code and Codex settings are back.");
    refreshApprove();
    return said;
}

} // namespace quorvello
