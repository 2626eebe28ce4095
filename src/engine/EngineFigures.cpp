// Figures the panel and the phone show, each read-only and worked out afresh at every read.
#include "engine/Engine.h"

#include "core/Numbers.h"
#include "core/TimeOfDay.h"
#include "engine/PanelFormat.h"
#include "platform/Registry.h"

#include <algorithm>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// The lid-closed period just ended stays news this long after the lid opened.
constexpr Duration receiptNews = 1'800s;

} // namespace

// The first check that applies gives the answer, so their order is the precedence: missing setup,
// a block, the running hold, a refused hold, and only then the mode. With the mode on and a
// blocked reason set, the block is what shows.
Engine::LidOutcome Engine::lidOutcome() const
{
    // Without a lid the title stays "Sleeps normally", whatever lidClosed holds.
    const std::string sleeps = Registry::hasLid() && lidClosed.get() ? "Going to sleep" : "Sleeps normally";
    const auto sleepsBecause = [&](std::string detail) { return LidOutcome{false, sleeps, std::move(detail)}; };
    if (!setupReady.get())
        return sleepsBecause("Quorvello needs a one-time setup");
    if (const auto& blocked = blockedReason.get())
        return sleepsBecause(*blocked);
    if (holding.get())
        return {true, "Keeps working", holdReason->value_or("Staying awake")};
    if (const auto refused = holdRefused())
        return sleepsBecause(refused->cause);
    switch (config->mode) {
    case Mode::off:
        return sleepsBecause("Quorvello is off");
    case Mode::auto_:
        return sleepsBecause(snoozed.get() ? "Sleeping until you open the lid" : "No agent is working right now");
    case Mode::on:
        break;
    }
    // Reached only with the mode on and no hold, block or refusal to name: the hold has yet to
    // begin.
    return sleepsBecause("Starting…");
}

// The whole machine's reading wins. The battery's own figure stands in only while it drains, and
// otherwise there is no figure.
std::optional<double> Engine::drawNow() const
{
    if (const auto& watts = systemWatts.get())
        return watts;
    if (const auto& reading = battery.get(); reading && reading->draining())
        return reading->watts;
    return std::nullopt;
}

// With the lid closed the present draw says nothing about open use, so the learned open draw
// answers then. It also fills in when drawNow has no reading, and may itself be empty.
std::optional<double> Engine::openWatts() const
{
    if (!lidClosed.get())
        if (const auto draw = drawNow())
            return draw;
    return openDraw.get();
}

Engine::ClosedPlan Engine::closedPlan() const
{
    return planFor(userApps(), [this](const AppUsage& app) { return isProtected(app); });
}

// The isProtected parameter hides the engine's method of that name, so the caller decides which
// apps are spared; closedPlan passes the engine's own test.
Engine::ClosedPlan Engine::planFor(const std::vector<AppUsage>& apps,
                                   const std::function<bool(const AppUsage&)>& isProtected) const
{
    const Preset preset = config->preset;
    ClosedPlan plan;
    // The speed preset overrides the low power setting.
    plan.lowPower = config->lowPowerWhileClosed && preset != Preset::speed;
    plan.closedWatts = closedEstimate();
    for (const AppUsage& app : apps) {
        if (isProtected(app))
            continue;
        const AppRule appRule = rule(app.bundleID, preset, app.name);
        // Recorded for apps left alone too, so the rules cover every unprotected app while the
        // counts and names cover only the slowed and paused ones.
        plan.rules[app.id] = appRule;
        switch (appRule) {
        case AppRule::slow:
            ++plan.slowed;
            plan.slowedNames.push_back(app.name);
            break;
        case AppRule::pause:
            ++plan.paused;
            plan.pausedNames.push_back(app.name);
            break;
        case AppRule::leave:
            break;
        }
    }
    return plan;
}

std::optional<double> Engine::sleepsIn(const AgentSession& session) const
{
    const Config& settings = config.get();
    const double quiet = secondsBetween(session.lastActive, clock_.now());
    // No countdown runs for a session still counted as busy, one whose last activity is
    // Time::min(), or a track-only kind.
    if (settings.mode != Mode::auto_ || !settings.sleepWhenDone || !(quiet >= busySeconds)
        || session.lastActive == Time::min() || std::ranges::count(settings.trackOnly, session.kind.id) > 0)
        return std::nullopt;
    // With 10 quiet minutes set and 240 s already quiet, 600 - 240 leaves 360 s. At zero or below
    // there is no countdown left to show.
    const double left = settings.quietMinutes * 60.0 - quiet;
    return left > 0 ? std::optional(left) : std::nullopt;
}

std::optional<double> Engine::alwaysLeft() const
{
    const auto until = onUntil();
    if (!until)
        return std::nullopt;
    // An end that has passed while the mode is still on reads as 0, not as a negative time.
    return std::max(0.0, secondsBetween(clock_.now(), *until));
}

std::string Engine::modeLine() const
{
    switch (config->mode) {
    case Mode::off:
        return "Sleeps like any Mac.";
    case Mode::auto_:
        return "Stays awake while your AI agents work, then sleeps.";
    case Mode::on:
        break;
    }
    if (const auto until = onUntil())
        return "Stays awake until " + TimeOfDay::shortTime(*until) + ".";
    return "Stays awake until you turn it off.";
}

std::optional<std::string> Engine::batteryLine() const
{
    const auto& reading = battery.get();
    if (!reading)
        return std::nullopt;
    std::string line = Numbers::integer(reading->percent) + "%";
    // The estimate takes precedence over "charging", which shows only when there is no estimate or
    // no lid.
    if (const auto hours = closedHoursLeft(); hours && Registry::hasLid())
        line += " · about " + PanelFormat::hm(*hours) + " with the lid closed";
    else if (reading->charging)
        line += " · charging";
    return line;
}

std::optional<Receipt> Engine::recentReceipt() const
{
    const auto& last = receipt.get();
    // A period whose lid has not opened yet is no news, and at exactly 1800 s after the opening
    // the receipt is dropped.
    if (!last || !last->openedAt || !(clock_.now() - *last->openedAt < receiptNews))
        return std::nullopt;
    return last;
}

std::optional<Engine::WeekSummary> Engine::weekSummary() const
{
    const auto week = stats->week(clock_.now());
    if (week.count < 1)
        return std::nullopt;
    const double wh = week.wh + week.whAvoided;
    // The percentage compares used plus avoided energy with one full charge: 30 + 10 Wh against 80
    // Wh gives 50. It can pass 100 over a week, and the floor of 1 Wh keeps the division from a
    // zero capacity.
    return WeekSummary{.count = week.count,
                       .closedHours = week.closedMinutes / 60,
                       .wh = wh,
                       .percent = wh / std::max(fullWh.get(), 1.0) * 100};
}

} // namespace quorvello
