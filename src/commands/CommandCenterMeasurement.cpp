// The two power measurements: the lid-closed power test, started here, and the measurement of what the lid-closed
// rules for other apps save, run with the lid open.
#include "commands/CommandCenter.h"

#include "core/Numbers.h"
#include "engine/Engine.h"

namespace quorvello {

namespace {

using namespace std::chrono_literals;

constexpr Duration pollInterval = 500ms;
// About how long the power test runs, plain and detailed.
constexpr int plainTestSeconds = 210;
constexpr int detailedTestSeconds = 720;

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

// An unreadable "detailed" or "screen" counts as false; a refused start changes nothing and says why.
void CommandCenter::powerTest(Call& call)
{
    const bool detailed = call.args.boolean("detailed").value_or(false);
    const bool screen = call.args.boolean("screen").value_or(false);
    if (const auto problem = engine_->startPowerTest(screen, detailed)) {
        fail(call, *problem);
        return;
    }
    ok(call, {{"started", true},
              {"about_seconds", detailed ? detailedTestSeconds : plainTestSeconds},
              {"next", "Call power again (quorvello power) for results once power_test shows done."}});
}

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
