// The phone status snapshot: the Mac's state for the paired phone, as raw values for its own display logic and as
// ready-made English texts. A wire format the phone reads: key names, JSON types and when a key is there are fixed.
#include "engine/Engine.h"

#include "agents/ApproveWindow.h"
#include "core/Numbers.h"
#include "core/TimeOfDay.h"
#include "engine/PanelFormat.h"
#include "platform/HostName.h"
#include "platform/PowerSensor.h"

#include <algorithm>

namespace quorvello {

namespace {

// The second argument is the number of steps per unit, so 10 keeps one decimal: 7.26 W goes out as
// 7.3.
double tenths(double value)
{
    return Numbers::rounded(value, 10);
}

std::string percentText(const BatteryReading& reading)
{
    return Numbers::integer(reading.percent) + "%";
}

// "working" goes by recent activity, less than busySeconds ago, while "keeps" goes by the
// settings: it is false for a kind the user only tracks. The lookup is by kind id, so sessions of
// one kind share the answer.
Json sessionEntry(const AgentSession& session, const Config& settings, Time now)
{
    Json entry = {
        {"id", session.kind.id},
        {"name", session.kind.name},
        {"working", secondsBetween(session.lastActive, now) < Engine::busySeconds},
        {"keeps", std::ranges::count(settings.trackOnly, session.kind.id) == 0},
        {"instances", session.instances},
    };
    // A session without a known state gets no "state" key at all, rather than an empty or null
    // one.
    if (session.state)
        entry["state"] = storedWord(*session.state);
    return entry;
}

} // namespace

// Builds the snapshot in two stages: first what holds without a battery reading, phoneFigures()
// included, then "numbers" and "battery", which need one. Optional values are left out when
// unknown, so a missing key means "not known" or "not so", never zero.
Json Engine::panelJSON() const
{
    const Config& settings = config.get();
    const Time now = clock_.now();
    const LidOutcome outcome = lidOutcome();

    Json reasons = Json::array();
    for (const Hold& hold : holds.get())
        reasons.push_back(hold.reason);
    Json agents = Json::array();
    // Sessions with a "request:" id are not listed as agents, though activeAgent() can still pick
    // one as the reason to stay awake.
    for (const AgentSession& session : sessions.get())
        if (!session.kind.id.starts_with("request:"))
            agents.push_back(sessionEntry(session, settings, now));
    Json watch = Json::array();
    for (const WatchCandidate& candidate : watchCandidates())
        watch.push_back({{"id", candidate.app.id}, {"name", candidate.app.name}, {"on", candidate.on}});
    // The engine's warning, then what lasts until it is mended: sleep not switched off although asked for, and
    // settings that could not be saved.
    Json warnings = Json::array();
    if (const auto& problem = warning.get())
        warnings.push_back(*problem);
    // startHold() puts the same text into the warning, so it is added here only when the warning
    // has since been replaced or cleared; otherwise the phone would show it twice.
    if (const auto refused = holdRefused(); refused && refused->why != warning.get())
        warnings.push_back(refused->why);
    if (const auto& problem = settingsStore.unsaved.get())
        warnings.push_back(*problem);

    Json snapshot = {
        {"ok", true},
        {"keeps", outcome.keeps},
        {"holding", holding.get()},
        {"headline", outcome.headline},
        {"detail", outcome.detail},
        {"lidClosed", lidClosed.get()},
        {"mode", storedWord(settings.mode)},
        {"preset", storedWord(settings.preset)},
        {"snoozed", snoozed.get()},
        {"holds", std::move(reasons)},
        {"agents", std::move(agents)},
        {"watch", std::move(watch)},
        {"warnings", std::move(warnings)},
        {"host", HostName::localized()},
    };
    if (const auto& watts = systemWatts.get())
        snapshot["watts"] = tenths(*watts);
    // This key is there in every snapshot. A measurement can be offered only with the lid closed
    // under a hold, with no test already running and a sensor that accumulates.
    snapshot["canMeasure"] =
        lidClosed.get() && holding.get() && !powerTestRunning.get() && PowerSensor::accumulates();
    // The key's presence tells that a test runs; its text is plain "running" until there is
    // progress to report.
    if (powerTestRunning.get())
        snapshot["powerTest"] = powerTestProgress->value_or("running");
    if (!powerEffects->empty()) {
        Json savings = Json::object();
        for (const auto& [step, watts] : powerEffects.get())
            savings[step] = tenths(watts);
        snapshot["savings"] = std::move(savings);
    }
    if (!powerUnclear->empty())
        snapshot["savingsUnclear"] = powerUnclear.get();
    // The reason the last test was aborted is held back while a new one runs, so the two never
    // appear together.
    if (const auto& aborted = powerTestAborted.get(); aborted && !powerTestRunning.get())
        snapshot["powerTestAborted"] = *aborted;
    // Merged before the battery check below, so that the mode line and the week's figures reach
    // the phone without a battery reading too. update() overwrites keys of the same name, so a new
    // key in phoneFigures() must not reuse one set above.
    snapshot.update(phoneFigures());
    if (const auto until = onUntil())
        snapshot["alwaysUntil"] = TimeOfDay::shortTime(*until);
    snapshot["checkIn"] = settings.checkInMinutes;
    if (AutoApprove::window().isOn())
        snapshot["autoApprove"] = true;
    if (settings.wakeAt)
        snapshot["wakeAt"] = TimeOfDay::shortTime(fromUnixSeconds(*settings.wakeAt));
    if (!wakeReady.get())
        snapshot["wakeNeedsSetup"] = true;

    // From here on everything needs a reading; without one the snapshot goes out without "numbers"
    // and "battery".
    const auto& reading = battery.get();
    if (!reading)
        return snapshot;
    const auto hours = closedHoursLeft();
    Json numbers = {{"pct", reading->percent}, {"plugged", reading->onPower()}, {"charging", reading->charging}};
    if (const auto& watts = systemWatts.get())
        numbers["w"] = tenths(*watts);
    // Rounded to twelfths of an hour, which are five-minute steps: 5.37 h becomes 64/12, about
    // 5.33. An unknown or zero estimate leaves the key out.
    if (hours && *hours > 0)
        numbers["h"] = Numbers::rounded(*hours, 12);
    snapshot["numbers"] = std::move(numbers);
    if (reading->onPower())
        snapshot["battery"] = percentText(*reading) + " · plugged in"
                              + (hours ? " (≈" + PanelFormat::hm(*hours) + " on battery, lid closed)" : "");
    else
        snapshot["battery"] =
            percentText(*reading) + (hours ? " · ≈" + PanelFormat::hm(*hours) + " left with the lid closed" : "");
    return snapshot;
}

// The ready-made texts of the snapshot. Each block adds its keys only when its source has a value,
// and the week's block does not depend on the battery.
Json Engine::phoneFigures() const
{
    Json figures = {{"modeLine", modeLine()}};
    if (const auto line = batteryLine())
        figures["batteryLine"] = *line;

    if (const auto& reading = battery.get()) {
        const std::string percent = percentText(*reading);
        // Charging is asked first, since a Mac that charges is on power as well and would
        // otherwise read "plugged in".
        if (reading->charging)
            figures["batteryState"] = percent + " · charging";
        else if (reading->onPower())
            figures["batteryState"] = percent + " · plugged in";
        else if (reading->draining()) {
            // Watts over the full capacity in Wh, as percent an hour: 12 W on 60 Wh is 20, shown
            // without decimals; 3 W is 5, shown as 5.0. The floor of 1 Wh keeps a capacity of zero
            // from dividing by zero.
            const double rate = reading->watts / std::max(fullWh.get(), 1.0) * 100;
            figures["batteryState"] = percent + " · " + Numbers::fixed(rate, rate < 10 ? 1 : 0) + "% an hour now";
        } else
            figures["batteryState"] = percent;

        const auto hours = closedHoursLeft();
        const auto open = openWatts();
        // On power there is always a figure, "No limit" when no estimate exists. On battery
        // without an estimate both figure keys stay away.
        if (reading->onPower()) {
            figures["figure"] = hours ? PanelFormat::hm(*hours) : "No limit";
            figures["figureCaption"] = hours ? "on battery with the lid closed (charger in now)" : "on the charger";
        } else if (hours) {
            std::string caption = "left with lid closed";
            // The gain is told only when the lid-open estimate exists and is shorter: 10 h closed
            // against 6 h open adds 4 h.
            if (const auto openHours = open ? hoursLeft(*open) : std::nullopt; openHours && *openHours < *hours)
                caption += " · +" + PanelFormat::hm(*hours - *openHours) + " vs. lid open";
            figures["figure"] = PanelFormat::hm(*hours);
            figures["figureCaption"] = caption;
        }
        figures["drawLine"] = "Uses ≈" + PanelFormat::watts(closedEstimate()) + " closed"
            + (open ? " · " + PanelFormat::watts(*open) + " open" : "");
    }

    if (const auto week = weekSummary()) {
        figures["weekTitle"] = PanelFormat::hm(week->closedHours) + " working, lid closed";
        std::string line = Numbers::integer(week->count) + (week->count == 1 ? " session" : " sessions");
        // Savings below 10 Wh are not mentioned; the session count stands alone then.
        if (week->wh >= 10)
            line += " · ≈" + Numbers::fixed(week->wh, 0) + " Wh saved";
        figures["weekLine"] = line;
    }
    return figures;
}

} // namespace quorvello
