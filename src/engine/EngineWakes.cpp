#include "engine/Engine.h"

#include "core/Numbers.h"
#include "host/Host.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SleepSwitch.h"
#include "platform/WakePlan.h"

#include <algorithm>

namespace quorvello {

using namespace std::chrono_literals;

namespace {

constexpr int shortestWake = 5;
constexpr int longestWake = 1440;
// A power-on up to this many seconds before the wake time is the scheduled wake.
constexpr double earlyWakeSeconds = 90;
// How long a check-in keeps sleep off; it ends a little later, so that a check-in is over when it ends.
constexpr Duration checkInLength = 25s;
constexpr Duration checkInEndsAfter = 25500ms;

const char* const scheduledWake = "Scheduled wake";

} // namespace

void Engine::setWake(std::optional<Time> at, std::optional<int> forMinutes)
{
    Config next = config.get();
    next.wakeAt = at ? std::optional<double>(unixSeconds(*at)) : std::nullopt;
    if (forMinutes)
        next.wakeForMinutes = std::clamp(*forMinutes, shortestWake, longestWake);
    apply(std::move(next), true);
}

void Engine::setCheckIn(int minutes)
{
    const auto& choices = WakePlan::checkInChoices;
    if (std::find(choices.begin(), choices.end(), minutes) == choices.end())
        return;
    Config next = config.get();
    next.checkInMinutes = minutes;
    apply(std::move(next), true);
}

// The Mac about to sleep, woken (which ends a snooze and decides again), and powered on after sleep.
void Engine::watchSystemPower()
{
    const std::weak_ptr<Engine> weak = weak_from_this();
    workspaceObserver_ = Host::current().systemPower->watchWorkspace(
        loop_,
        [weak] {
            if (auto engine = weak.lock())
                engine->macWillSleep();
        },
        [weak] {
            if (auto engine = weak.lock()) {
                engine->snoozed = false;
                engine->evaluate();
            }
        });
    powerEvents = PowerEvents::create(loop_, [weak] {
        if (auto engine = weak.lock())
            engine->poweredOn();
    });
}

// The sleep that ended a hold with the lid closed has come; the next wake is planned.
void Engine::macWillSleep()
{
    if (const auto& period = receipt.get(); period && period->sleepRequestedAt && !period->sleptAt) {
        Receipt asleep = *period;
        asleep.sleptAt = clock_.now();
        receipt = asleep;
    }
    sleepRetries = 0;
    scheduleWake();
}

// One relative wake, of the step that reaches the wake time or the next check-in (only with the lid closed). A
// refused one may mean that the setup has to be run again.
void Engine::scheduleWake()
{
    if (!wakeReady.get())
        return;
    std::optional<double> untilWake;
    if (config->wakeAt)
        untilWake = *config->wakeAt - unixSeconds(clock_.now());
    const int checkInMinutes = Registry::lidClosed() ? config->checkInMinutes : 0;
    const auto step = WakePlan::nextStep(untilWake, checkInMinutes);
    if (!step)
        return;
    if (!Shell::pmsetRoot({"relative", "wake", Numbers::integer(*step)}))
        wakeReady = probeWake();
}

// A closed Mac woke by itself: at its wake time it stays awake for the scheduled wake's hold, otherwise it checks
// in. Nothing happens while this app holds it awake or checks in already.
void Engine::poweredOn()
{
    if (holding.get() || checkInUntil->has_value() || !Registry::lidClosed())
        return;
    const auto& wakeAt = config->wakeAt;
    if (wakeAt && unixSeconds(clock_.now()) >= *wakeAt - earlyWakeSeconds) {
        addHold(scheduledWake, useUpWakeTime(), std::nullopt, std::nullopt);
        return;
    }
    if ((config->checkInMinutes < 1 && !wakeAt) || !setupReady.get())
        return;
    beginCheckIn();
}

// Sleep off for a short while, recorded like a hold's, so that the phone's commands can arrive; without its
// record there is no check-in, and a refused one lets the Mac fall asleep again.
void Engine::beginCheckIn()
{
    if (SleepSwitch::take(pendingRelease.get()) != SleepSwitch::Taken::off)
        return;
    const Time until = clock_.now() + checkInLength;
    checkInUntil = until;
    checkInActivity = ProcessActivity::begin("Checking for phone commands");
    if (onCheckIn)
        onCheckIn();
    loop_.after(checkInEndsAfter, [weak = weak_from_this(), until] {
        auto engine = weak.lock();
        if (engine && engine->checkInUntil.get() == until)
            engine->endCheckIn();
    });
}

// The check-in is over: sleep goes back on and the closed Mac back to sleep, its next wake planned, unless a hold
// that began meanwhile owns the switch now.
void Engine::endCheckIn()
{
    checkInUntil = std::nullopt;
    checkInActivity.reset();
    if (holding.get())
        return;
    if (!SleepSwitch::release())
        pendingRelease = true;
    scheduleWake();
    if (Registry::lidClosed())
        Shell::pmsetRoot({"sleepnow"});
}

// The wake time came while the Mac was awake: used up, and held for with the lid closed.
void Engine::checkScheduledWake()
{
    if (!config->wakeAt || *config->wakeAt > unixSeconds(clock_.now()))
        return;
    const int minutes = useUpWakeTime();
    if (lidClosed.get() && setupReady.get())
        addHold(scheduledWake, minutes, std::nullopt, std::nullopt);
}

// Clears the wake time and saves the settings; gives how long the wake keeps the Mac awake.
int Engine::useUpWakeTime()
{
    Config next = config.get();
    const int minutes = next.wakeForMinutes;
    next.wakeAt.reset();
    apply(std::move(next), true);
    return minutes;
}

} // namespace quorvello
