// The savings ledger: each app's draw while nothing is done to it, the watts and watt-hours the lid-closed session
// saves, and one record in the savings history per lid-closed period.
#include "engine/Engine.h"

#include <algorithm>
#include <ranges>

namespace quorvello {

namespace {

// How far each new sample moves an app's baseline.
constexpr double baselineWeight = 0.3;
// A period shorter than this, awake and asleep alike, leaves no record.
constexpr double shortestMinutes = 0.5;

} // namespace

// The savings history of earlier runs; stats.json itself is left as it is until the next session is added.
void Engine::loadStats()
{
    stats = SavingsStats::load();
}

// Apps being paused or slowed keep the baseline they had; loose executables get none.
void Engine::updateBaseline()
{
    baseline.modify([this](std::map<std::string, double>& draws) {
        for (const AppUsage& app : apps.get()) {
            if (targeted->contains(app.id) || !app.id.ends_with(".app"))
                continue;
            const auto old = draws.find(app.id);
            draws[app.id] = old == draws.end() ? app.watts
                                               : baselineWeight * app.watts + (1 - baselineWeight) * old->second;
        }
    });
}

// The power test's measured total stands for everything the session does as soon as it does anything; otherwise
// each targeted app saves its baseline less what it draws now, which may be negative.
void Engine::accumulateSavings()
{
    const Time now = clock_.now();
    double saving = 0;
    const auto total = powerEffects->find("total");
    if (total != powerEffects->end() && (!targeted->empty() || lowPowerSet())) {
        saving = total->second;
    } else {
        for (const auto& id : targeted.get() | std::views::keys) {
            const auto sampled = std::ranges::find(apps.get(), id, &AppUsage::id);
            const auto before = baseline->find(id);
            if (sampled != apps->end() && before != baseline->end())
                saving += before->second - sampled->watts;
        }
    }
    if (const auto& last = lastSavingSample.get())
        sessionWh = sessionWh.get() + saving * secondsBetween(*last, now) / 3600;
    lastSavingSample = now;
    liveSavingW = saving;
}

// The awake part of a period ends when the Mac was asked to sleep; the Wh avoided by sleeping are at most what the
// battery still held. Only an active engine adds to the history, which is saved with each record.
void Engine::finishSession(Time openedAt)
{
    const auto& period = receipt.get();
    if (!period)
        return;
    const auto& asked = sleepInfo.get();
    SavingsStats::Session session;
    session.date = period->closedAt;
    session.closedMinutes = secondsBetween(period->closedAt, asked ? asked->at : openedAt) / 60;
    session.whSaved = sessionWh.get();
    if (asked && period->sleptAt) {
        session.sleptMinutes = secondsBetween(asked->at, openedAt) / 60;
        const auto& reading = battery.get();
        const int percent = period->endPercent.value_or(reading ? reading->percent : 0);
        session.whAvoided = std::min(asked->watts * session.sleptMinutes / 60, percent / 100.0 * fullWh.get());
    }
    session.startPercent = period->startPercent;
    if (const auto& reading = battery.get())
        session.endPercent = reading->percent;
    session.agent = period->agentName;
    if ((session.closedMinutes > shortestMinutes || session.sleptMinutes > shortestMinutes) && !previewOnly)
        stats.modify([&](SavingsStats& history) { history.add(std::move(session)); });
    sleepInfo = std::nullopt;
    sessionWh = 0;
    liveSavingW = 0;
}

} // namespace quorvello
