// The status reply, the complete machine-readable picture of the app's state, the apps' energy list, the power
// report and the phone's snapshot.
#include "commands/CommandCenter.h"

#include "core/IsoTime.h"
#include "core/JsonFigure.h"
#include "engine/Engine.h"
#include "host/Host.h"
#include "platform/PowerSensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvello {

namespace {

constexpr std::size_t statusApps = 8;
constexpr std::size_t energyApps = 15;

// The prefix of the kind's id decides, and an id with neither prefix counts as an agent.
std::string sessionKind(const AgentKind& kind)
{
    if (kind.id.starts_with("request:"))
        return "sleep_request";
    if (kind.id.starts_with("app:"))
        return "app";
    return "agent";
}

Json sessionDict(const AgentSession& session, Time now)
{
    // Time::min() marks a session with no activity so far. It is reported as -1 idle minutes,
    // which a reader must tell apart from 0, a session active within the last minute.
    const bool neverBusy = session.lastActive == Time::min();
    const double idle = secondsBetween(session.lastActive, now);
    // Idle minutes are cut, not rounded: 119 idle seconds give 1. "working" compares the uncut
    // seconds with the engine's own limit, so it can't be worked out again from the minutes.
    return {
        {"name", session.kind.name},
        {"kind", sessionKind(session.kind)},
        {"working", idle < Engine::busySeconds},
        {"idle_minutes", neverBusy ? -1 : static_cast<long long>(std::trunc(idle / 60))},
        {"project", session.project.value_or("")},
        {"instances", session.instances},
        {"running_command", session.toolRunning},
    };
}

Json batteryDict(const BatteryReading& battery)
{
    return {
        {"percent", battery.percent},
        {"watts", JsonFigure::rounded(battery.watts, 1)},
        {"on_power", battery.onAC},
        {"charging", battery.charging},
    };
}

// The whole minutes, within the range of a JSON integer (none for a number that is none).
long long wholeMinutes(double minutes)
{
    // As a double 2^63 is exact, while the largest long long, 2^63 - 1, is not. So the upper test
    // must include the bound and the lower one must not: -2^63 itself still fits.
    constexpr double beyond = 9223372036854775808.0;   // 2^63
    // NaN compares false with both bounds and would reach the cast below, which is undefined for
    // it.
    if (std::isnan(minutes))
        return 0;
    if (minutes >= beyond)
        return std::numeric_limits<long long>::max();
    if (minutes < -beyond)
        return std::numeric_limits<long long>::min();
    // Cuts toward zero: 59.9 gives 59.
    return static_cast<long long>(std::trunc(minutes));
}

// The last seven days' lid-closed savings. What the savings saved is named as against the lid open when the whole
// Mac's draw is measured over time, else as what slowing the apps saved.
Json weekDict(const SavingsStats::Week& week, double fullWh, bool measured)
{
    // A full charge below 1 Wh, zero included, counts as 1 Wh, which keeps the division defined.
    // With 30 Wh saved, 20 Wh avoided and a 50 Wh battery the result is 1.
    return {
        {"full_charges_equivalent", JsonFigure::rounded((week.wh + week.whAvoided) / std::max(fullWh, 1.0), 2)},
        {measured ? "vs_lid_open_wh" : "by_slowing_apps_wh", JsonFigure::rounded(week.wh, 2)},
        {"by_sleeping_when_done_wh", JsonFigure::rounded(week.whAvoided, 2)},
        {"slept_minutes", wholeMinutes(week.sleptMinutes)},
        {"sessions", week.count},
    };
}

} // namespace

// The reply follows a fresh per-app energy measurement, when the command center still exists.
void CommandCenter::afterEnergySample(Call& call, Json (CommandCenter::*build)() const)
{
    // Only the reply function is moved out of the call, so the caller must not reply through that
    // call afterwards. The callback holds the command center weakly: if it is gone when the sample
    // arrives, no reply is sent. The builder runs inside the callback, so it reads the engine's
    // state as it is after the sample, not as it was when the command came in.
    engine_->sampleEnergyNow([weak = weak_from_this(), reply = std::move(call.reply), build] {
        if (auto center = weak.lock())
            reply(((*center).*build)());
    });
}

void CommandCenter::status(Call& call)
{
    // Asked for before the energy sample, because the reply is built from the engine's readings
    // once that sample is in.
    engine_->refreshReadings();
    afterEnergySample(call, &CommandCenter::statusDict);
}

void CommandCenter::energy(Call& call)
{
    afterEnergySample(call, &CommandCenter::energyReply);
}

// The power report as it is, without "status".
void CommandCenter::power(Call& call)
{
    afterEnergySample(call, &CommandCenter::powerReply);
}

Json CommandCenter::powerReply() const
{
    return engine_->powerReport();
}

// The phone status snapshot as it is, without "status".
void CommandCenter::panel(Call& call)
{
    // Replies at once from what the engine holds, without waiting for an energy sample as the
    // power report does.
    call.reply(engine_->panelJSON());
}

Json CommandCenter::energyReply() const
{
    return {{"ok", true}, {"apps", energyList(energyApps)}};
}

// Takes the engine's apps in the order given and stops at the limit, so that order decides which
// apps are left out.
Json CommandCenter::energyList(std::size_t limit) const
{
    const Engine& engine = *engine_;
    const Preset preset = engine.config->preset;
    Json list = Json::array();
    for (const AppUsage& app : engine.userApps()) {
        if (list.size() == limit)
            break;
        // A protected app is reported as kept, whatever its rule says. An app without a bundle id
        // shows an empty text here, but the rule lookup gets the id as absent, together with the
        // name.
        list.push_back({
            {"name", app.name},
            {"bundle_id", app.bundleID.value_or("")},
            {"watts", JsonFigure::rounded(app.watts, 2)},
            {"while_closed", engine.isProtected(app) ? "kept (Quorvello is keeping it awake)"
                                                     : std::string(storedWord(engine.rule(app.bundleID, preset, app.name)))},
        });
    }
    return list;
}

// Runs as the builder handed to afterEnergySample. The first block of keys is there in every
// reply; those added after it appear only when they apply, so a client must read a missing key as
// "does not apply" rather than as zero or false.
Json CommandCenter::statusDict() const
{
    const Engine& engine = *engine_;
    const Config& config = engine.config.get();
    // One moment serves both the sessions' idle times and the week's savings, so the figures of
    // one reply agree.
    const Time now = Host::current().clock->now();

    Json holds = Json::array();
    for (const Hold& each : engine.holds.get())
        holds.push_back(holdDict(each));
    Json watchList = Json::array();
    for (const WatchedApp& app : config.watchedApps)
        watchList.push_back(app.name);
    Json appRules = Json::object();
    for (const auto& [bundleID, rule] : config.appRules)
        appRules[bundleID] = storedWord(rule);
    Json watching = Json::array();
    for (const AgentSession& session : engine.sessions.get())
        watching.push_back(sessionDict(session, now));
    Json blockers = Json::array();
    for (const SleepBlocker& blocker : engine.blockers.get())
        blockers.push_back({{"process", blocker.process}, {"since", IsoTime::format(blocker.since)}});

    const double closedEstimate = engine.closedEstimate();
    Json reply = {
        {"ok", true},
        {"status", engine.statusLine()},
        {"mode", storedWord(config.mode)},
        {"keeping_awake", engine.holding.get()},
        {"lid_closed", engine.lidClosed.get()},
        {"setup_done", engine.setupReady.get()},
        {"preset", storedWord(config.preset)},
        {"closed_estimate_watts", JsonFigure::rounded(closedEstimate, 1)},
        {"system_watts", JsonFigure::rounded(engine.systemWatts.get(), 1)},
        {"power_measured", PowerSensor::accumulates()},
        {"config_path", Config::file().string()},
        {"holds", std::move(holds)},
        {"watch_list", std::move(watchList)},
        {"app_rules", std::move(appRules)},
        {"watching", std::move(watching)},
        {"apps_using_energy", energyList(statusApps)},
        {"ignored_sleep_blockers", std::move(blockers)},
        {"estimated_savings_this_week",
         weekDict(engine.stats->week(now), engine.fullWh.get(), PowerSensor::accumulates())},
    };

    const auto& battery = engine.battery.get();
    if (battery)
        reply["battery"] = batteryDict(*battery);
    // Left out on external power, where the battery isn't running down, and also without a battery
    // reading or an estimate.
    if (const auto hours = engine.closedHoursLeft(); hours && battery && !battery->onAC)
        reply["hours_left_closed"] = JsonFigure::rounded(*hours, 1);
    const bool keepingAwake = engine.holding.get();
    // The saving is live only while the lid is closed and the Mac is held awake; otherwise the key
    // is missing, not 0.
    if (engine.lidClosed.get() && keepingAwake)
        reply["saving_now_watts"] = JsonFigure::rounded(engine.liveSavingW.get(), 2);
    if (const auto& blocked = engine.blockedReason.get())
        reply["blocked_by"] = *blocked;
    if (const auto& warning = engine.warning.get())
        reply["warning"] = *warning;
    if (const auto leftovers = engine.unrestored(); !leftovers.empty())
        reply["not_put_back_yet"] = leftovers;
    // A reason the engine still has is not shown once the Mac is no longer held awake.
    if (const auto& reason = engine.holdReason.get(); reason && keepingAwake)
        reply["reason"] = *reason;
    // What `doctor` tells of the app that runs, which only the app knows.
    if (const std::string unkept = engine.bootRecordUnkept(); !unkept.empty())
        reply["boot_record_unkept"] = unkept;
    return withSaveWarning(std::move(reply));
}

} // namespace quorvello
