#include "engine/Engine.h"

#include "agents/ApproveWindow.h"

#include <exception>

namespace quorvello {

namespace {

const char* const endedTitle = "Approve everything is off";
const char* const askAgain = ", so Claude Code and Codex ask before acting again.";
const char* const notPutBack = "Couldn't put your Claude Code and Codex settings back yet; Quorvello keeps trying.";
// What a put-back tried again says once it worked: a failed one has no reason of its own.
const char* const putBackAtLast = "Your Claude Code and Codex settings are back";

} // namespace

// Every fifth tick: the status kept current, work seen by a window that ends with it, and a window that has run out
// ended, its put-back tried again while it keeps failing.
void Engine::checkApprove()
{
    refreshApprove();
    AutoApprove::Window& window = AutoApprove::window();
    if (previewOnly || !window.isOn())
        return;
    const bool holdingForWork = workReason().has_value();
    if (holdingForWork && !window.sawWork()) {
        window.markWork();
        refreshApprove();
    }
    if (const auto reason = window.expiry(holdingForWork, clock_.now()))
        endApprove(*reason);
}

void Engine::refreshApprove()
{
    approve = AutoApprove::window().status();
}

// The note goes only to a notifier that is there: a later one would tell of an end long past. A put-back that
// fails again is tried again without a word.
void Engine::endApprove(const std::string& reason)
{
    bool putBack = true;
    try {
        AutoApprove::window().turnOff();
    } catch (const std::exception&) {
        // Kept in the record as its problem, which the status shows.
        putBack = false;
    }
    refreshApprove();
    const bool retried = reason == AutoApprove::retry;
    if ((retried && !putBack) || !onNote)
        return;
    onNote(endedTitle, putBack ? (retried ? putBackAtLast : reason) + askAgain : notPutBack);
}

} // namespace quorvello
