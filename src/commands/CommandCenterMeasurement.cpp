// The measurement of what the lid-closed rules for other apps save, run with the lid open.
#include "commands/CommandCenter.h"

#include "core/Numbers.h"
#include "engine/Engine.h"

namespace quorvello {

namespace {

using namespace std::chrono_literals;

constexpr Duration pollInterval = 500ms;

// Watts to two decimals, halves away from zero.
double watts(double value)
{
    return Numbers::rounded(value, 100);
}

Json resultDict(const SavingsTest& test)
{
    Json apps = Json::array();
    for (const SavingsTest::App& app : test.apps)
        apps.push_back({{"name", app.name}, {"before_watts", watts(app.before)}, {"after_watts", watts(app.after)}});
    return {{"before_watts", watts(test.before)}, {"after_watts", watts(test.after)}, {"apps", std::move(apps)}};
}

} // namespace

// A measurement already running, started from the panel for one, is waited for rather than started again. The
// reply comes when it is done, without a time limit of its own: the asking client's time-out applies.
void CommandCenter::measure(Call& call)
{
    if (engine_->lidClosed.get() && engine_->holding.get()) {
        fail(call, "Open the lid to measure");
        return;
    }
    engine_->measureSavings();
    awaitMeasurement(std::move(call));
}

void CommandCenter::awaitMeasurement(Call call)
{
    loop_.after(pollInterval, [weak = weak_from_this(), call = std::move(call)]() mutable {
        auto center = weak.lock();
        if (!center)
            return;
        const Engine& engine = *center->engine_;
        if (engine.measuring.get())
            center->awaitMeasurement(std::move(call));
        else if (const auto& test = engine.lastTest.get())
            center->ok(call, resultDict(*test));
        else
            fail(call, "measurement failed");
    });
}

} // namespace quorvello
