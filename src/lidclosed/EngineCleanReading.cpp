// One clean reading of the whole Mac's power: the battery controller's mean load over exactly one of its update
// periods, waited for in one-second steps on the loop.
#include "engine/Engine.h"

#include "platform/PowerSensor.h"

namespace quorvello {

namespace {

using namespace std::chrono_literals;

constexpr Duration pollInterval = 1s;
// About two and a half minutes: a controller that updates every half minute has done so several times by then.
constexpr int mostPolls = 149;

struct Reading {
    // The update count when the reading began; nothing when it was unknown.
    std::optional<std::int64_t> base;
    int polls = 0;
    // The sample taken at the first update seen, where the period begins.
    std::optional<PowerSample> first;
    std::function<void(std::optional<double>)> completion;
};

// The mean load in W between two samples, from the controller's running total of the load; nothing when the totals
// cannot be used (missing, the count gone back, the total shrunk).
std::optional<double> meanLoad(const PowerSample& first, const PowerSample& last)
{
    if (!first.accumulated || !first.count || !last.accumulated || !last.count || *first.count >= *last.count
        || *first.accumulated > *last.accumulated)
        return std::nullopt;
    return static_cast<double>(*last.accumulated - *first.accumulated) / static_cast<double>(*last.count - *first.count)
        / 1000;
}

// Runs on the loop; the loop outlives every task it runs, the engine need not.
void poll(std::weak_ptr<Engine> weak, Loop& loop, Reading reading)
{
    loop.after(pollInterval, [weak = std::move(weak), &loop, reading = std::move(reading)]() mutable {
        const auto engine = weak.lock();
        if (!engine || !engine->lidClosed.get() || !engine->holding.get() || ++reading.polls > mostPolls) {
            reading.completion(std::nullopt);
            return;
        }
        const auto sample = PowerSensor::sample();
        if (!sample || !sample->count) {
            reading.completion(std::nullopt);
            return;
        }
        if (!reading.first) {
            // The controller has just updated: a whole period starts now.
            if (!reading.base || sample->count != reading.base)
                reading.first = sample;
        } else if (sample->count != reading.first->count) {
            const auto watts = meanLoad(*reading.first, *sample);
            reading.completion(watts ? watts : sample->watts);
            return;
        }
        poll(std::move(weak), loop, std::move(reading));
    });
}

} // namespace

void Engine::cleanReading(std::function<void(std::optional<double>)> completion)
{
    const auto now = PowerSensor::sample();
    poll(weak_from_this(), loop_, {now ? now->count : std::nullopt, 0, std::nullopt, std::move(completion)});
}

} // namespace quorvello
