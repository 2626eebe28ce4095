/*
 * Words the engine's state as short English lines: the status line, the menu bar title, the
 * reasons a hold starts or ends, and the receipt of a lid-closed session. Apart from announce(),
 * which passes a finished text to a callback, the code only reads state. activeAgent() picks the
 * session that counts and workReason() words it; with none active, workReason() falls back to
 * lastAgent() and counts down what is left of quietSeconds(). The "sleep when done" setting runs
 * through all of these, deciding which sessions count, which sighting is used and how long the
 * quiet time is.
 */
#include "engine/Engine.h"

#include "core/Numbers.h"
#include "core/TimeOfDay.h"
#include "engine/PanelFormat.h"

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

// Without "sleep when done", the time an agent that stopped keeps the Mac awake.
constexpr double stoppedWindow = 120;

// Cuts toward zero: 119 s is 1 minute and -30 s is 0. Larger negative spans stay negative, so
// callers clamp the result where that can happen.
long long wholeMinutes(double seconds)
{
    return static_cast<long long>(std::trunc(seconds / 60));
}

// Expects a number that is not negative; the timer clamps its minutes at 0 before it gets here.
std::string twoDigits(long long n)
{
    return (n < 10 ? "0" : "") + Numbers::integer(n);
}

std::string heldLine(const std::string& reason)
{
    return reason + " · stays awake closed";
}

} // namespace

// The order is the priority: missing setup, then a block, then a refused switch-off, and only then
// what the mode promises. Each earlier case means that the mode's own line would not be true.
std::string Engine::statusLine() const
{
    if (!setupReady.get())
        return "Needs a one-time setup";
    // With the lid shut the Mac is on its way to sleep.
    if (const auto& blocked = blockedReason.get())
        return *blocked + (lidClosed.get() ? ", going to sleep" : ", sleeps when closed");
    if (const auto refused = holdRefused())
        return refused->cause + ", sleeps when closed";
    const auto& reason = holdReason.get();
    // The flag alone is not enough, as the line needs a reason to name; a hold without one reads
    // like no hold.
    const bool held = holding.get() && reason;
    switch (config->mode) {
    case Mode::off:
        return held ? heldLine(*reason) : "Sleeps normally";
    case Mode::auto_:
        if (held)
            return heldLine(*reason);
        if (snoozed.get())
            return "Sleeping until the lid opens";
        return "Nothing running · sleeps when closed";
    case Mode::on:
        break;
    }
    const auto until = onUntil();
    if (!until)
        return "Awake until you turn it off";
    // The end may have passed before the next decision acts on it, so the time left stops at zero.
    const double left = std::max(0.0, secondsBetween(clock_.now(), *until));
    return "Awake until " + TimeOfDay::shortTime(*until) + " · " + PanelFormat::hm(left / 3600) + " left";
}

// An empty title stands for "no text", whether by choice or because the figure is not known at the
// moment.
std::string Engine::menuBarTitle() const
{
    const auto& reading = battery.get();
    switch (config->menuBarText) {
    case MenuBarText::none:
        return {};
    case MenuBarText::battery:
        return reading ? Numbers::integer(reading->percent) + "%" : "";
    case MenuBarText::watts:
        if (const auto watts = drawNow())
            return Numbers::fixed(*watts, 1) + "W";
        return {};
    case MenuBarText::timeLeft: {
        if (!reading)
            return {};
        if (reading->onPower())
            return "∞";
        const auto hours = closedHoursLeft();
        if (!hours)
            return {};
        // From one hour on in hours, below that in minutes: 2.4 h reads "2h", 0.75 h reads "45m".
        return *hours >= 1 ? Numbers::fixed(*hours, 0) + "h" : Numbers::fixed(*hours * 60, 0) + "m";
    }
    case MenuBarText::timer: {
        const auto until = onUntil();
        if (!until)
            return {};
        // 3725 s left are 62 whole minutes, shown as "1:02"; the last minute shows "0:00".
        const long long left = std::max(0LL, wholeMinutes(secondsBetween(clock_.now(), *until)));
        return Numbers::integer(left / 60) + ":" + twoDigits(left % 60);
    }
    }
    return {};
}

// Returns a copy of the first session in list order that counts, not of the most recently active
// one. With "sleep when done" a session drops out once its idle time reaches the quiet time;
// without it, a listed session counts however long it has been idle.
std::optional<AgentSession> Engine::activeAgent() const
{
    const Config& settings = config.get();
    const Time now = clock_.now();
    for (const auto& session : sessions.get()) {
        if (claudeAppIgnored(session.kind) || shownOnly(session.kind.id))
            continue;
        if (settings.sleepWhenDone && !(secondsBetween(session.lastActive, now) < settings.quietMinutes * 60.0))
            continue;
        return session;
    }
    return std::nullopt;
}

bool Engine::claudeAppIgnored(const AgentKind& kind) const
{
    return !config->countClaudeApp && kind == AgentKind::claudeApp();
}

bool Engine::shownOnly(const std::string& kind) const
{
    return std::ranges::find(config->trackOnly, kind) != config->trackOnly.end();
}

// The id's prefix chooses the wording, so the prefixes must match those the sessions are given.
std::string Engine::describe(const AgentSession& session)
{
    const std::string& id = session.kind.id;
    if (id.starts_with("request:"))
        return session.kind.name + " asked to stay awake";
    if (id.starts_with("app:"))
        return session.kind.name + " is busy";
    return session.kind.name + " is working";
}

std::optional<std::string> Engine::workReason() const
{
    const double quiet = quietSeconds();
    const Time now = clock_.now();
    if (const auto session = activeAgent()) {
        // A request is stated as it is: no instance count, idle wording or countdown.
        if (session->kind.id.starts_with("request:"))
            return describe(*session);
        std::string label = session->kind.name;
        if (session->instances >= 2)
            label += " ×" + Numbers::integer(session->instances);
        const double idle = secondsBetween(session->lastActive, now);
        // "Waiting for you" is said only while the session was active within busySeconds; later
        // the same state reads "is still waiting", with the countdown.
        if (session->state == AgentState::waiting && idle < busySeconds)
            return label + " is waiting for you";
        if (idle < busySeconds) {
            // The agent itself draws less than its kind's idle power while a tool runs, so the
            // work is put down to the command.
            if (session->toolRunning && session->watts < session->kind.idleWatts)
                return label + " is running a command";
            return describe(*session);
        }
        // Without "sleep when done" idleness ends nothing for an open session, so no countdown is
        // given.
        if (!config->sleepWhenDone)
            return label + " is open";
        const char* what = session->state == AgentState::finished  ? "finished"
                           : session->state == AgentState::waiting ? "is still waiting"
                                                                    : "went idle";
        // The countdown never goes below a minute: with a quiet time of 300 s and 280 s idle, it
        // still says 60 s rather than 20.
        return label + " " + what + " · sleeps in " + PanelFormat::minutes(std::max(quiet - idle, 60.0));
    }
    const auto last = lastAgent();
    if (!last)
        return std::nullopt;
    // With the 120 s window, an agent last seen 45 s ago leaves 75 s. Once nothing is left there
    // is no reason any more.
    const double remaining = quiet - secondsBetween(last->at, now);
    if (remaining <= 0)
        return std::nullopt;
    return last->name + " stopped · sleeps in " + PanelFormat::minutes(remaining);
}

// The user's own acts come first: turning the mode off or snoozing explains the end better than an
// agent that happened to be the last one.
std::string Engine::endReason() const
{
    if (config->mode == Mode::off)
        return "Turned off";
    if (snoozed.get())
        return "Put to sleep";
    if (const auto last = lastAgent())
        return last->name + " finished";
    return "Nothing left to wait for";
}

// The agent whose quiet time counts: the last one at work with "sleep when done", else the last one seen.
std::optional<Engine::AgentSighting> Engine::lastAgent() const
{
    return config->sleepWhenDone ? lastWork.get() : lastSeen.get();
}

double Engine::quietSeconds() const
{
    return config->sleepWhenDone ? config->quietMinutes * 60.0 : stoppedWindow;
}

std::string Engine::receiptLine(const Receipt& r) const
{
    // The session ends at the first of these that is known: the sleep, the request for it, the lid
    // opening, or now if it still runs.
    const Time end = r.sleptAt.value_or(r.sleepRequestedAt.value_or(r.openedAt.value_or(clock_.now())));
    const long long minutes = wholeMinutes(secondsBetween(r.closedAt, end));
    // 135 minutes read "2 h 15 min"; under a minute still reads "1 min".
    const std::string duration = minutes >= 60
                                     ? Numbers::integer(minutes / 60) + " h " + Numbers::integer(minutes % 60) + " min"
                                     : Numbers::integer(std::max(minutes, 1LL)) + " min";
    std::string line = r.sleptAt            ? "Ran " + duration + ", then slept"
                       : r.sleepRequestedAt ? "Ran " + duration + ", then asked it to sleep"
                                            : "Stayed awake " + duration;
    // Left out when the charge rose in between, since the difference would then be negative.
    if (r.startPercent && r.endPercent && *r.endPercent <= *r.startPercent)
        line += " · used " + Numbers::integer(*r.startPercent - *r.endPercent) + "%";
    if (r.offlineSeconds >= 60)
        line += " · no internet for " + Numbers::integer(wholeMinutes(r.offlineSeconds)) + " min";
    return line;
}

// Silent while the lid is closed. startHold() calls this in either lid position and relies on that
// check; endHold() calls it only with the lid open.
void Engine::announce(const std::string& title, const std::string& detail)
{
    if (!previewOnly && !lidClosed.get() && onAnnounce)
        onAnnounce(title, detail);
}

} // namespace quorvello
