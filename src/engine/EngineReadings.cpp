#include "engine/Engine.h"

#include "host/Host.h"
#include "platform/Battery.h"
#include "platform/Registry.h"
#include "platform/SleepSwitch.h"
#include "platform/UserDefaults.h"

#include <memory>

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// The most apps the per-app figures keep, highest first.
constexpr std::size_t appsKept = 60;
// A draw of this many watts or less is no reading of a running machine.
constexpr double leastDraw = 0.3;
// How far each new reading moves a learned draw.
constexpr double openDrawWeight = 0.15;
constexpr double closedDrawWeight = 0.1;
constexpr double capacityWeight = 0.2;
// Learned draws are stored every this many ticks (a minute); the capacity whenever it moves.
constexpr int drawsStoredEvery = 30;
// The learned figures kept in memory are written at most this often.
constexpr Duration learnedWritten = 5min;
// A one-off energy measurement spans this long.
constexpr Duration measurement = 1s;

constexpr std::string_view powerChangeWarning = "macOS didn't keep sleep switched off after the power change";

// The whole machine's average draw between two power samples, from the controller's running totals; nothing
// unless both have them and they moved forward.
std::optional<double> averageWatts(const PowerSample& previous, const PowerSample& sample)
{
    if (!previous.accumulated || !previous.count || !sample.accumulated || !sample.count ||
        *sample.count <= *previous.count || *sample.accumulated < *previous.accumulated)
        return std::nullopt;
    return static_cast<double>(*sample.accumulated - *previous.accumulated) /
           static_cast<double>(*sample.count - *previous.count) / 1000;
}

// The battery's full-charge energy in Wh that a discharging reading implies; nothing when the reading says too
// little (no time left, 1 W or less, 5 % or less).
std::optional<double> capacityEstimate(const BatteryReading& reading)
{
    if (!reading.minutesLeft || !(reading.watts > 1.0) || reading.percent <= 5)
        return std::nullopt;
    return reading.watts * *reading.minutesLeft / 60 / (reading.percent / 100.0);
}

double moved(std::optional<double> learned, double reading, double weight)
{
    return learned ? weight * reading + (1 - weight) * *learned : reading;
}

} // namespace

// Battery, agents and energy at once, and the setup probed again off the loop's thread: the probe runs sudo. An
// unchanged answer changes nothing.
void Engine::refreshFast()
{
    const ProcessPass::Sharing shared(processes_);
    processes_.countEveryProcess();
    sampleWatchers();
    refreshReadings();
}

void Engine::refreshReadings()
{
    readBattery();
    takeApps(sampler.sample(processes()));
    if (previewOnly)
        return;
    setupProbe_.start([weak = weak_from_this(), &loop = loop_] {
        const bool ready = probeSetup();
        loop.post([weak, ready] {
            auto engine = weak.lock();
            if (!engine || ready == engine->setupReady.get())
                return;
            engine->setupReady = ready;
            engine->evaluate();
        });
    });
}

// The first sample only records the counters, so that the next one already gives figures.
void Engine::primeSampler()
{
    sampler.sample(processes());
}

std::vector<AppUsage> Engine::sampleEnergy()
{
    return sampler.sample(processes());
}

bool Engine::takeApps(std::vector<AppUsage> sample)
{
    if (sample.empty())
        return false;
    if (sample.size() > appsKept)
        sample.resize(appsKept);
    apps = std::move(sample);
    return true;
}

// A measurement of its own over one second, so that the engine's sampler and the baseline built from it keep their
// longer interval.
void Engine::sampleEnergyNow(std::function<void()> then)
{
    auto own = std::make_shared<EnergySampler>();
    own->sample(processes());
    loop_.after(measurement, [weak = weak_from_this(), own, then = std::move(then)] {
        auto engine = weak.lock();
        if (!engine)
            return;
        engine->takeApps(own->sample(engine->processes()));
        then();
    });
}

ProcessPass& Engine::processes() const
{
    return processes_.now();
}

// The readings that decide safety, confirmed at every tick without waiting for their notices, so that a notice lost
// costs a tick at most: the lid, the heat, and the power source, whose change reads the whole battery.
void Engine::confirmReadings()
{
    if (const bool closed = Registry::lidClosed(); closed != lidClosed.get())
        lidChanged(closed);
    thermal = Host::current().thermalMonitor->thermalState();
    if (const auto reading = Battery::read(); reading && lastOnAC.get() != reading->onAC)
        readBattery();
}

// The battery and the whole machine's draw, and what they teach. Without a battery nothing changes.
void Engine::readBattery()
{
    const auto reading = Battery::read();
    if (!reading)
        return;
    // A change of power source may make the system switch sleep back on: switched off again at once.
    const auto& wasOnAC = lastOnAC.get();
    if (wasOnAC && *wasOnAC != reading->onAC && holding.get() && !previewOnly &&
        (!SleepSwitch::switchOff() || !Registry::sleepDisabled()))
        warning = std::string(powerChangeWarning);
    lastOnAC = reading->onAC;
    battery = *reading;
    if (reading->charging)
        floorOverride = false;

    if (const auto sample = PowerSensor::sample()) {
        const auto& previous = lastPowerSample.get();
        const auto average = previous ? averageWatts(*previous, *sample) : std::nullopt;
        systemWatts = average ? average : sample->watts;
        lastPowerSample = *sample;
    } else {
        systemWatts = reading->draining() ? std::optional(reading->watts) : std::nullopt;
    }
    learnFrom(*reading);
}

// The learned draws follow the whole machine's draw: with the lid open, and with it closed while held awake outside a
// power test. The capacity follows what each discharging reading implies.
void Engine::learnFrom(const BatteryReading& reading)
{
    const bool storeDraws = ticks.get() % drawsStoredEvery == 0;
    if (const auto& watts = systemWatts.get(); watts && *watts > leastDraw) {
        if (!lidClosed.get()) {
            openDraw = moved(openDraw.get(), *watts, openDrawWeight);
            if (storeDraws)
                keepLearned("openDraw", *openDraw.get());
        } else if (holding.get() && !powerTestRunning.get()) {
            closedDraw = moved(closedDraw.get(), *watts, closedDrawWeight);
            if (storeDraws)
                keepLearned("closedDraw", *closedDraw.get());
        }
    }
    if (const auto estimate = capacityEstimate(reading); estimate && *estimate > 20 && *estimate < 140) {
        fullWh = moved(fullWh.get(), *estimate, capacityWeight);
        keepLearned("fullWh", fullWh.get());
    }
}

// The learned figures drift with every reading: like the system's defaults store, the user defaults keep them in
// memory and write them together, at most every few minutes and at quit. A kill loses what moved since.
void Engine::keepLearned(std::string_view key, double value)
{
    UserDefaults::keep(key, value);
    if (learnedWrite_.active())
        return;
    learnedWrite_ = ScopedTask(loop_.after(learnedWritten, [weak = weak_from_this()] {
        if (auto engine = weak.lock())
            engine->learnedWrite_.reset();
        UserDefaults::writeKept();
    }));
}

// An outage of the network during a lid-closed period, counted until the network returns or the period ends. An
// outage that starts after the Mac slept in the period is not the app's to report.
void Engine::trackOffline()
{
    if (!receipt->has_value())
        return;
    Receipt period = *receipt.get();
    const Time now = clock_.now();
    // The period is over once the lid opened; an outage then ends when it did.
    const bool over = period.openedAt || !lidClosed.get();
    const bool online = net->online();
    if (period.offlineSince && (online || over)) {
        period.offlineSeconds += secondsBetween(*period.offlineSince, period.openedAt.value_or(now));
        period.offlineSince.reset();
    } else if (!period.offlineSince && !online && !over && !period.sleptAt) {
        period.offlineSince = now;
    }
    receipt = std::move(period);
}

} // namespace quorvello
