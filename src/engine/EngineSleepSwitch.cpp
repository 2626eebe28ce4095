#include "engine/Engine.h"

#include "agents/ApproveWindow.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Heartbeat.h"
#include "platform/Journal.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "platform/TimeMachine.h"
#include "platform/UserDefaults.h"
#include "platform/Watchdog.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <string_view>

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// After a refused switch-off, the decision tries again no sooner than this.
constexpr Duration retryHoldAfter = 30s;
// How long a sleep switch left off by a dead instance is kept off for this one to take it over.
constexpr Duration adoption = 30s;

const char* const keepsTrying = "Couldn't switch sleep back on yet; Quorvello keeps trying.";
constexpr std::string_view cannotRecord = "Quorvello couldn't write to its folder, so it won't switch sleep off";

} // namespace

// Switches sleep off for a hold: "hold" is written before the switch, so that a crash leaves a record of it. A
// passive engine's hold is the flag alone. A failure is told once, as the warning, while it lasts; a marker that
// cannot be written is tried again at every decision, a switch that macOS refused after half a minute.
void Engine::startHold(const std::optional<std::string>& reason)
{
    if (previewOnly) {
        holding = true;
        return;
    }
    const Time now = clock_.now();
    if (const auto& last = holdFailure.get(); last && !last->unrecorded && now - last->at < retryHoldAfter)
        return;
    const auto failed = [&](HoldFailure failure) {
        if (const auto& last = holdFailure.get(); last && last->unrecorded && last->why == failure.why)
            return;
        warning = failure.why;
        holdFailure = std::move(failure);
    };
    // While a release is pending the switch is still ours, and so is the marker.
    switch (SleepSwitch::take(pendingRelease.get())) {
    case SleepSwitch::Taken::unrecorded: {
        const std::string error = std::generic_category().message(errno);
        setupError = std::string(cannotRecord);
        failed({now,
                "Quorvello couldn't write to its folder (" + error
                    + "), so it didn't switch sleep off: closing the lid would sleep the Mac.",
                "Quorvello couldn't write to its folder", true});
        return;
    }
    case SleepSwitch::Taken::refused:
        failed({now,
                "macOS refused to switch sleep off, so closing the lid would sleep the Mac. Run Set Up again in "
                "Settings › General.",
                "macOS wouldn't switch sleep off"});
        setupReady = probeSetup();
        return;
    case SleepSwitch::Taken::off:
        break;
    }
    if (holdFailure->has_value()) {
        holdFailure = std::nullopt;
        warning = std::nullopt;
    }
    if (setupError.get() == cannotRecord)
        setupError = std::nullopt;
    holding = true;
    releaseDone();
    if (lidClosed.get())
        enterClosed();
    announce(reason.value_or("Staying awake"), "Keeps working with the lid closed");
}

// Switches sleep back on (a failure is retried by the tick) and, with the lid closed, puts the Mac to sleep.
void Engine::endHold(const std::string& because)
{
    if (previewOnly) {
        holding = false;
        return;
    }
    const bool closed = lidClosed.get();
    if (closed) {
        accumulateSavings();
        restoreClosedState();
    }
    if (!SleepSwitch::release()) {
        pendingRelease = true;
        warning = keepsTrying;
    }
    holding = false;
    if (!closed) {
        announce(because, "Sleeps normally again");
        return;
    }
    const Time now = clock_.now();
    const auto& reading = battery.get();
    sleepInfo = SleepRequest{now, reading && reading->draining() ? reading->watts : 0};
    if (receipt->has_value()) {
        Receipt asleep = *receipt.get();
        asleep.sleepRequestedAt = now;
        asleep.sleptBecause = because;
        asleep.endPercent = reading ? std::optional<int>(reading->percent) : std::nullopt;
        receipt = asleep;
    }
    sleepRetries = 0;
    Shell::pmsetRoot({"sleepnow"});
}

// While holding: something switched sleep back on, so it goes off again, its marker written first as for every
// switch-off (a crash then leaves the record that the switch is this app's); ending the hold then switches it on.
void Engine::keepSleepOff()
{
    if (Registry::sleepDisabled())
        return;
    StateFiles::remove(SleepSwitch::offBeforeMarker());
    const SleepSwitch::Taken taken = SleepSwitch::take(true);
    if (taken == SleepSwitch::Taken::unrecorded)
        setupError = std::string(cannotRecord);
    if (taken != SleepSwitch::Taken::off)
        warning = "Sleep was switched back on by something else and Quorvello couldn't switch it off again.";
}

void Engine::retryRelease()
{
    if (SleepSwitch::release())
        releaseDone();
}

// No release is pending any more: it worked, or a hold has the switch again. Its warning goes with it.
void Engine::releaseDone()
{
    pendingRelease = false;
    if (warning.get() == keepsTrying)
        warning = std::nullopt;
}

// Sleep still off although nothing of this app holds it: switched back on when it is this app's switch; when it
// was someone else's, left alone until it is on again, and then no longer remembered as theirs.
void Engine::reassertSleep()
{
    if (previewOnly || !setupReady.get() || holding.get() || checkInUntil->has_value() ||
        adoptedHoldUntil->has_value() || pendingRelease.get())
        return;
    const bool off = Registry::sleepDisabled();
    if (SleepSwitch::notOurs()) {
        if (!off)
            StateFiles::remove(SleepSwitch::offBeforeMarker());
        return;
    }
    if (off && SleepSwitch::release() && lidClosed.get())
        Shell::pmsetRoot({"sleepnow"});
}

bool Engine::sleepOffOutside() const
{
    return SleepSwitch::notOurs() && Registry::sleepDisabled() && !holding.get();
}

std::optional<Engine::HoldFailure> Engine::holdRefused() const
{
    if (holding.get())
        return std::nullopt;
    return holdFailure.get();
}

// Puts back what a dead instance left changed. A sleep switch it left off is kept off for a short while, for this
// instance's own decision to take over.
void Engine::recoverFromCrash()
{
    touched = Journal::recover().left;
    restorePowerMode();
    TimeMachine::resume();
    DisplayPower::restoreBuiltIn();
    Brightness::restore();
    SleepSwitch::noteOwner();
    if (Registry::sleepDisabled() && StateFiles::exists(SleepSwitch::holdMarker()))
        adoptedHoldUntil = clock_.now() + adoption;
    else
        StateFiles::remove(SleepSwitch::holdMarker());
}

// Ends the adoption once this instance holds the switch itself, or once nothing could want it kept off: no setup,
// a safety block, mode Off without holds, or the adoption's time is up.
void Engine::settleAdoptedHold()
{
    if (!adoptedHoldUntil->has_value())
        return;
    if (holding.get()) {
        adoptedHoldUntil = std::nullopt;
        return;
    }
    const bool wanted = config->mode != Mode::off || !holds->empty();
    if (setupReady.get() && !blockedReason->has_value() && wanted && clock_.now() <= *adoptedHoldUntil.get())
        return;
    adoptedHoldUntil = std::nullopt;
    if (!SleepSwitch::release())
        pendingRelease = true;
    if (lidClosed.get())
        Shell::pmsetRoot({"sleepnow"});
}

// The lid-closed changes undone, and sleep switched back on wherever this instance switched it off (a hold, a
// pending release, an adoption or a phone check-in).
void Engine::giveBackChanges()
{
    restoreClosedState();
    if (holding.get() || pendingRelease.get() || adoptedHoldUntil->has_value() || checkInUntil->has_value())
        SleepSwitch::release();
    else
        StateFiles::remove(SleepSwitch::holdMarker());
    holding = false;
    writeRuntime();
}

// At quit: the changes given back, an "Approve everything" that would end by itself ended, since nobody is left
// to end it on time, and the learned figures kept in memory written. "alive" goes only when nothing is left changed,
// so the watchdog undoes whatever is, a window whose settings could not be put back included; the beat before it
// goes in any case.
void Engine::shutdown()
{
    if (previewOnly)
        return;
    giveBackChanges();
    UserDefaults::writeKept();
    const bool approveLeft = AutoApprove::window().endUnwatched() == AutoApprove::Unwatched::failed;
    if (!approveLeft && Watchdog::systemChanges().empty())
        StateFiles::remove(Heartbeat::file());
    heart_.reset();
}

} // namespace quorvello
