// The lid-closed power test: with the lid closed and the Mac held awake, the savings are switched off and on in turn
// and the whole Mac is read in each state; all savings together first, then, for a detailed test, each on its own.
// The test is a chain of clean readings on the loop; every step holds the engine weakly.
#include "engine/Engine.h"

#include "core/Numbers.h"
#include "platform/DisplayPower.h"
#include "platform/LockSetting.h"
#include "platform/PowerSensor.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

// The readings of the total phase: all savings off, as configured, off, as configured.
constexpr int totalReadings = 4;
// The keys of the savings, each with a result of its own from a detailed test.
constexpr std::string_view savingKeys[] = {"apps", "simulators", "audio", "low_power", "screen_off", "screen"};
// "Measuring, 3 of 12" in the total phase; "Measuring other apps, 5 of 12" in a detail step.
std::string progressText(std::string_view step, int reading, int of)
{
    std::string text = "Measuring";
    if (!step.empty())
        text += " " + std::string(step);
    return text + ", " + Numbers::integer(reading) + " of " + Numbers::integer(of);
}

// The two pairs of readings disagree by more than 0.6 W and by more than 35 % of the larger saving.
bool unclear(double first, double second)
{
    return std::abs(first - second) > std::max(0.6, 0.35 * std::max(std::abs(first), std::abs(second)));
}

// Drops a saving's figure and its mark of an unclear measurement.
void forget(Observed<std::map<std::string, double>>& effects, Observed<std::set<std::string>>& unclear,
            const std::string& key)
{
    effects.modify([&](std::map<std::string, double>& figures) { figures.erase(key); });
    unclear.modify([&](std::set<std::string>& keys) { keys.erase(key); });
}

} // namespace

struct Engine::TotalTest {
    std::vector<std::string> details;
    // The savings as configured before the test, and all of them off.
    SavingStates was;
    SavingStates off;
    std::vector<double> readings;
    // The number of readings of the whole test.
    int of = 0;
};

std::optional<std::string> Engine::startPowerTest(bool includeScreen, bool detailed)
{
    if (!lidClosed.get() || !holding.get())
        return "Close the lid first (with Quorvello keeping the Mac awake): the test measures lid-closed savings";
    if (powerTestRunning.get())
        return "A power test is already running";
    const auto sample = PowerSensor::sample();
    if (!sample || !sample->accumulated)
        return "This Mac doesn't report whole-system power, so savings can't be measured";
    powerTestRunning = true;
    powerTestAborted = std::nullopt;

    const Config& settings = config.get();
    std::vector<std::string> steps = {"apps", "simulators", "audio", "low_power"};
    // Switching the screen off is measured only where it could be: the display switch exists and the Mac is not
    // known to lock at once (a grace period not known counts as not 0), unless the setting says to switch it off.
    if (DisplayPower::canSwitch() && !settings.lockOnClose
        && (settings.screenOffNoLock || LockSetting::gracePeriod() != 0))
        steps.emplace_back("screen_off");
    if (includeScreen && !settings.lockOnClose)
        steps.emplace_back("screen");
    runTotalTest(steps, detailed ? steps : std::vector<std::string>{});
    return std::nullopt;
}

// The display's sleep is measured only on its own.
void Engine::runTotalTest(const std::vector<std::string>& steps, std::vector<std::string> details)
{
    TotalTest test;
    for (const std::string& key : steps) {
        if (key == "screen")
            continue;
        test.was[key] = savingOn(key);
        test.off[key] = false;
    }
    test.of = totalReadings + 2 * static_cast<int>(details.size());
    test.details = std::move(details);
    powerTestProgress = progressText({}, 1, test.of);
    setSavings(test.off);
    readTotalPhase(std::move(test));
}

void Engine::readTotalPhase(TotalTest test)
{
    cleanReading([weak = weak_from_this(), test = std::move(test)](std::optional<double> watts) mutable {
        if (const auto engine = weak.lock())
            engine->nextTotalPhase(std::move(test), watts);
    });
}

// "As configured" is the savings as they were, so those configured off stay off throughout.
void Engine::nextTotalPhase(TotalTest test, std::optional<double> watts)
{
    if (stopsWithout(watts, test.was))
        return;
    test.readings.push_back(*watts);
    const int read = static_cast<int>(test.readings.size());
    if (read == totalReadings) {
        finishTotalTest(test);
        return;
    }
    powerTestProgress = progressText({}, read + 1, test.of);
    setSavings(read % 2 == 1 ? test.was : test.off);
    readTotalPhase(std::move(test));
}

// The saving is the smaller of the two pairs' savings, never below 0; pairs that disagree leave it unknown.
void Engine::finishTotalTest(const TotalTest& test)
{
    setSavings(test.was);
    const std::vector<double>& r = test.readings;
    const double first = r[0] - r[1];
    const double second = r[2] - r[3];
    const bool clear = !unclear(first, second);
    powerEffects.modify([&](std::map<std::string, double>& effects) {
        effects["closed_without"] = (r[0] + r[2]) / 2;
        effects["closed_with"] = (r[1] + r[3]) / 2;
        if (clear)
            effects["total"] = std::max(0.0, std::min(first, second));
        else
            effects.erase("total");
    });
    powerUnclear.modify([&](std::set<std::string>& keys) {
        if (clear)
            keys.erase("total");
        else
            keys.insert("total");
    });
    // A plain test leaves no per-saving figure of an older detailed one.
    if (test.details.empty())
        for (const std::string_view key : savingKeys)
            forget(powerEffects, powerUnclear, std::string(key));
    runDetailStep(test.details, test.was, totalReadings, test.of);
}

// One saving at a time: off, read, on, read, back as configured. A step with nothing to measure is passed over, its
// two readings counted all the same, and its old figure goes.
void Engine::runDetailStep(std::vector<std::string> steps, SavingStates was, int done, int of)
{
    if (steps.empty()) {
        endPowerTest(std::nullopt, was);
        return;
    }
    if (!lidClosed.get() || !holding.get()) {
        endPowerTest(powerTestStopReason(), was);
        return;
    }
    const std::string step = steps.front();
    steps.erase(steps.begin());
    const BackgroundWork::Found& found = background.get();
    if ((step == "simulators" && found.simulators.empty() && found.previews.empty())
        || (step == "audio" && found.audio.empty())) {
        forget(powerEffects, powerUnclear, step);
        runDetailStep(std::move(steps), std::move(was), done + 2, of);
        return;
    }

    powerTestProgress = progressText(stepName(step), done + 1, of);
    if (step == "screen")
        screenStepRan = true;
    SavingStates switched = was;
    switched[step] = false;
    setSavings(switched);
    cleanReading([weak = weak_from_this(), step, steps, was, done, of](std::optional<double> off) {
        const auto engine = weak.lock();
        if (!engine || engine->stopsWithout(off, was))
            return;
        SavingStates on = was;
        on[step] = true;
        engine->setSavings(on);
        engine->powerTestProgress = progressText(stepName(step), done + 2, of);
        engine->cleanReading([weak, step, steps, was, done, of, off](std::optional<double> onWatts) {
            const auto engine = weak.lock();
            if (!engine || engine->stopsWithout(onWatts, was))
                return;
            // The display that went to sleep stays asleep until the end of the test wakes it.
            engine->setSavings(was);
            engine->powerEffects.modify(
                [&](std::map<std::string, double>& effects) { effects[step] = std::max(0.0, *off - *onWatts); });
            engine->powerUnclear.modify([&](std::set<std::string>& keys) { keys.erase(step); });
            engine->runDetailStep(steps, was, done + 2, of);
        });
    });
}

// No saving is left switched by the test: with the session still on, the savings are put back as configured (the
// targets by re-applying the lid-closed state); with it over, everything of it is undone. Only a test that completed
// leaves its results in the user defaults.
void Engine::endPowerTest(const std::optional<std::string>& aborted, const SavingStates& was)
{
    const bool heldClosed = lidClosed.get() && holding.get();
    if (heldClosed) {
        SavingStates restore = was;
        for (const std::string_view kind : targetSavings)
            restore.erase(std::string(kind));
        if (screenStepRan.get())
            restore["screen"] = false;
        setSavings(restore);
    }
    screenStepRan = false;
    powerTestRunning = false;
    powerTestProgress = std::nullopt;
    powerTestAborted = aborted;
    if (!aborted) {
        UserDefaults::set("powerEffects2", Json(powerEffects.get()));
        UserDefaults::set("powerUnclear", Json(powerUnclear.get()));
    }
    if (heldClosed)
        reapplyClosedState(heatForced.get() ? std::optional(Preset::longest) : std::nullopt);
    else
        restoreClosedState();
}

bool Engine::stopsWithout(const std::optional<double>& reading, const SavingStates& was)
{
    if (reading)
        return false;
    endPowerTest(powerTestStopReason(), was);
    return true;
}

std::string Engine::powerTestStopReason() const
{
    if (!lidClosed.get())
        return "the lid was opened";
    if (!holding.get())
        return "Quorvello stopped keeping the Mac awake";
    return "the battery controller stopped reporting power";
}

} // namespace quorvello
