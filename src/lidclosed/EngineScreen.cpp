// The built-in screen while the lid is closed: held awake and dark, or switched fully off, and back to dark when
// switching it off made the Mac lock.
#include "engine/Engine.h"

#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/ProcessAssertions.h"

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// When, after the screen went off, the Mac is looked at for a lock.
constexpr Duration lockChecks[] = {2s, 6s, 12s};

} // namespace

void Engine::holdDisplayAwake(bool on)
{
    if (!on) {
        if (displayAssertion.get() == 0)
            return;
        ProcessAssertions::release(displayAssertion.get());
        displayAssertion = 0;
        return;
    }
    if (displayAssertion.get() != 0 || previewOnly)
        return;
    // Refused: the session runs without it.
    if (const auto id = ProcessAssertions::create("PreventUserIdleDisplaySleep",
                                                  "Quorvello: lid-closed session (no lock screen on reopen)"))
        displayAssertion = *id;
}

// A Mac that was locked already says nothing about what switching the screen off does, so it is not watched.
void Engine::switchScreenOff()
{
    const bool wasLocked = DisplayPower::sessionLocked();
    screenOff = DisplayPower::turnOffBuiltIn();
    if (wasLocked || !screenOff.get())
        return;
    for (const Duration delay : lockChecks)
        loop_.after(delay, [weak = weak_from_this()] {
            if (auto engine = weak.lock())
                engine->checkLock();
        });
}

// The Mac locked because its screen went fully off: back to the dark screen, and the setting goes, saved, so that
// the next session uses the dark screen from the start.
void Engine::checkLock()
{
    if (!screenOff.get() || !config->screenOffNoLock || !DisplayPower::sessionLocked())
        return;
    DisplayPower::restoreBuiltIn();
    screenOff = false;
    Brightness::dimForClosedLid();
    Config next = config.get();
    next.screenOffNoLock = false;
    apply(std::move(next), true);
    warning = "macOS locks this Mac when its screen is switched fully off, so Quorvello went back to the dark screen "
              "(no lock screen).";
}

} // namespace quorvello
