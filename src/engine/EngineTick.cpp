#include "engine/Engine.h"

#include "engine/TickPlan.h"
#include "host/SystemLog.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Heartbeat.h"
#include "platform/Shell.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// A lid-closed sleep request is repeated this often at most, the k-th time k minutes after the request.
constexpr int sleepRequestRepeats = 3;

} // namespace

// The periodic step: fresh readings, the lid-closed session kept in force or put back, the retries and the slow
// checks, then the decision. The tick decides nothing itself; it makes the last decision hold and feeds the next.
void Engine::tick()
{
    const ProcessPass::Sharing shared(processes_);
    const int n = ticks.get() + 1;
    ticks = n;
    beat();
    repeatSleepRequest();
    confirmReadings();
    trackOffline();

    const auto plan = TickPlan::at(n, {.panelOpen = panelOpen(),
                                       .lidClosed = lidClosed.get(),
                                       .holding = holding.get(),
                                       .powerTestRunning = powerTestRunning.get(),
                                       .measuring = measuring.get(),
                                       .anyTouched = !touched->empty()});
    if (plan.energy)
        processes_.countEveryProcess();
    if (plan.hotspot)
        onHotspot = net->expensiveWiFi() || NetWatch::inIPhoneHotspotRange();
    if (plan.battery)
        readBattery();
    if (plan.agents)
        sampleWatchers();
    if (plan.energy)
        takeEnergySample();
    if (plan.closedTargets)
        applyClosedTargets(heatForced.get() ? Preset::longest : config->preset, {});
    if (plan.restoreApps)
        restoreApps();
    if (plan.screen) {
        // Each removes its marker only once the screen is back, so a failure is tried again.
        if (StateFiles::exists(DisplayPower::marker()))
            DisplayPower::restoreBuiltIn();
        if (StateFiles::exists(Brightness::marker()))
            Brightness::restore();
    }
    if (holding.get())
        StateFiles::touch(SleepSwitch::holdMarker());
    if (plan.keepSleepOff)
        keepSleepOff();
    if (plan.watchdog)
        checkWatchdog();
    if (pendingRelease.get())
        retryRelease();
    takeIn(settingsStore.retry(config.get()));
    if (plan.checks) {
        takeIn(settingsStore.checkModified(config.get()));
        checkScheduledWake();
        reassertSleep();
        checkApprove();
    }
    evaluate();
    settleAdoptedHold();
}

// A heartbeat that cannot be rewritten (a full disk) still shows by its file's time; the failure is logged once,
// and again only after a beat has worked in between. The boot's record is kept with it.
void Engine::beat()
{
    if (!heart_)
        heart_.emplace();
    heart_->keepBootRecord();
    const std::error_code failure = heart_->beat();
    if (failure && !beatFailing_)
        SystemLog::write("Quorvello: couldn't write its heartbeat (" + failure.message()
                         + "); it keeps the heartbeat's time up to date instead");
    beatFailing_ = static_cast<bool>(failure);
}

std::string Engine::bootRecordUnkept() const
{
    return heart_ ? heart_->bootRecordUnkept() : std::string();
}

// The closed Mac was asked to sleep when its hold ended and is still awake: asked again a minute, two minutes and
// three minutes after the request, unless it slept, the lid opened or the engine holds again.
void Engine::repeatSleepRequest()
{
    const auto& period = receipt.get();
    if (!period || !period->sleepRequestedAt || period->sleptAt || period->openedAt || !lidClosed.get() ||
        holding.get() || sleepRetries.get() >= sleepRequestRepeats)
        return;
    const Duration elapsed = clock_.now() - *period->sleepRequestedAt;
    if (elapsed < (sleepRetries.get() + 1) * 1min)
        return;
    sleepRetries = sleepRetries.get() + 1;
    Shell::pmsetRoot({"sleepnow"});
}

// A sample of per-app power; an empty one (too soon after the last) leaves the figures as they are.
void Engine::takeEnergySample()
{
    if (!takeApps(sampleEnergy()))
        return;
    updateBaseline();
    if (lidClosed.get() && holding.get())
        accumulateSavings();
}

} // namespace quorvello
