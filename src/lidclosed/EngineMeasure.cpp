// Measuring, with the lid open, what the lid-closed app rules save.
#include "engine/Engine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// The apps' draw is taken over this long with everything running, then over the second span with the rules on.
constexpr Duration allRunning = 3s;
constexpr Duration rulesApplied = 4s;

std::map<std::string, AppUsage> byId(std::vector<AppUsage> sample)
{
    std::map<std::string, AppUsage> apps;
    for (AppUsage& app : sample)
        apps.emplace(app.id, std::move(app));
    return apps;
}

// One row per targeted app sampled both times, highest draw before first, with the sums.
SavingsTest compared(const std::map<std::string, AppRule>& targeted, const std::map<std::string, AppUsage>& before,
                     const std::map<std::string, AppUsage>& after, Time now)
{
    SavingsTest test;
    test.date = now;
    for (const auto& [id, rule] : targeted) {
        const auto was = before.find(id);
        const auto is = after.find(id);
        if (was != before.end() && is != after.end())
            test.apps.push_back({was->second.name, was->second.watts, is->second.watts});
    }
    std::ranges::stable_sort(test.apps, std::greater{}, &SavingsTest::App::before);
    for (const SavingsTest::App& app : test.apps) {
        test.before += app.before;
        test.after += app.after;
    }
    return test;
}

} // namespace

// Only the apps' rules are tried: simulators, previews and background audio are left alone. The waits hold the
// engine weakly; an engine gone by then leaves what it changed to the journal's recovery.
void Engine::measureSavings()
{
    if (measuring.get() || (lidClosed.get() && holding.get()))
        return;
    measuring = true;
    auto sampler = std::make_shared<EnergySampler>();
    sampler->sample(processes());
    loop_.after(allRunning, [weak = weak_from_this(), sampler] {
        auto engine = weak.lock();
        if (!engine)
            return;
        auto before = byId(sampler->sample(engine->processes()));
        engine->applyClosedTargets(engine->config->preset, {"simulators", "audio"});
        auto targeted = engine->targeted.get();
        const Preset preset = engine->config->preset;
        auto rules = engine->closedPlan().rules;
        // Starts the span with the rules in force.
        sampler->sample(engine->processes());
        engine->loop_.after(rulesApplied, [weak, sampler, before = std::move(before), targeted = std::move(targeted),
                                           preset, rules = std::move(rules)]() mutable {
            auto engine = weak.lock();
            if (!engine)
                return;
            const auto after = byId(sampler->sample(engine->processes()));
            // A lid-closed session that began meanwhile keeps what it wants.
            if (!engine->lidClosed.get() || !engine->holding.get())
                engine->restoreApps();
            SavingsTest test = compared(targeted, before, after, engine->clock_.now());
            test.preset = preset;
            test.rules = std::move(rules);
            engine->lastTest = std::move(test);
            engine->measuring = false;
        });
    });
}

// Apps that came or went since say nothing about the rules it tried; an app it measured that runs now must still
// have the rule it had.
std::optional<SavingsTest> Engine::currentTest() const
{
    const auto& test = lastTest.get();
    if (!test || test->preset != config->preset)
        return std::nullopt;
    const auto rules = closedPlan().rules;
    const bool tried = std::ranges::all_of(test->rules, [&](const auto& measured) {
        const auto now = rules.find(measured.first);
        return now == rules.end() || now->second == measured.second;
    });
    return tried ? test : std::nullopt;
}

} // namespace quorvello
