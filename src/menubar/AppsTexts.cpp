/*
 * Turns sessions, holds, lid-closed plans and measurements into finished display strings. Lines
 * with optional pieces collect them in a vector and join them last, so an absent piece leaves no
 * stray separator. Nothing here keeps state or reads the clock: the caller passes the current
 * time, and the same arguments describe the same moment. A session that is neither a requester nor
 * working passes from agentState to quietFor, whose text becomes one part of the longer line.
 */
#include "menubar/AppsTexts.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "core/TimeOfDay.h"
#include "engine/PanelFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvello::AppsTexts {

namespace {

constexpr std::string_view separator = " · ";
// An app whose closed draw is nearer than this to its draw now reads unchanged.
constexpr double unchangedBelow = 0.05;
// A working session shows its draw from this many watts.
constexpr double shownWatts = 0.05;
// A measurement is shown for an hour.
constexpr double measurementLasts = 3600;
// Shared by planNames and measuredLine, so that the plan and the measurement word this case alike.
constexpr std::string_view nothingTouched = "Nothing would be slowed or paused right now";

// A requester's power-assertion name, the system's prefix left out and underscores read as blanks.
std::string requested(const std::optional<std::string>& detail)
{
    if (!detail)
        return "Asked to stay awake";
    constexpr std::string_view systemPrefix = "com.apple.";
    std::string name = *detail;
    // Each search resumes where the last erase happened, so every occurrence goes, not just a
    // leading one: "com.apple.audio_out" ends up as "audio out".
    for (auto at = name.find(systemPrefix); at != std::string::npos; at = name.find(systemPrefix, at))
        name.erase(at, systemPrefix.size());
    std::ranges::replace(name, '_', ' ');
    return name;
}

std::string quietFor(const AgentSession& session, std::optional<double> sleepsIn, Time now)
{
    // The cast drops the fraction, so 119 seconds count as 1 minute and anything under 60 reads as
    // "just now".
    const auto minutes = static_cast<long long>(secondsBetween(session.lastActive, now) / 60);
    std::vector<std::string> parts;
    if (session.state == AgentState::finished)
        parts.push_back(minutes < 1 ? "Finished just now" : "Finished " + Numbers::integer(minutes) + " min ago");
    else
        parts.push_back(minutes > 0 ? "Idle " + Numbers::integer(minutes) + " min" : "Idle just now");
    if (sleepsIn)
        parts.push_back("sleep in " + PanelFormat::minutes(*sleepsIn));
    return Text::joined(parts, separator);
}

} // namespace

std::string agentState(const AgentSession& session, bool working, bool trackOnly, std::optional<double> sleepsIn,
                       Time now)
{
    std::vector<std::string> parts;
    // Tested first, so a requester shows what it asked for whether or not it counts as working.
    if (session.kind.id.starts_with(AgentKind::requestPrefix)) {
        parts.push_back(requested(session.detail));
    } else if (working && session.state == AgentState::waiting) {
        // Needs both conditions: a waiting session that no longer counts as working is described
        // as idle below.
        parts.push_back("Waiting for you");
    } else if (working) {
        parts.push_back(session.kind.id.starts_with(AgentKind::watchedPrefix) ? "Busy" : "Working");
        if (session.watts >= shownWatts)
            parts.push_back(Numbers::fixed(session.watts, 1) + " W");
    } else if (session.lastActive == Time::min()) {
        // Time::min() marks a session without a known last activity. It must be caught before
        // quietFor, which would work out a meaningless number of minutes from it.
        parts.push_back("Idle");
    } else {
        parts.push_back(quietFor(session, sleepsIn, now));
    }
    if (session.project)
        parts.push_back(*session.project);
    if (trackOnly)
        parts.push_back("doesn't keep awake");
    return Text::joined(parts, separator);
}

std::string holdLine(const Hold& hold, Time now)
{
    // An end time wins over a process when a hold has both.
    if (hold.until)
        return "Until " + TimeOfDay::shortTime(*hold.until) + std::string(separator)
            + PanelFormat::minutes(secondsBetween(now, *hold.until)) + " left";
    if (hold.pid)
        return "While process " + Numbers::integer(*hold.pid) + " runs";
    return "Until released";
}

double closedWatts(double watts, bool isProtected, AppRule rule)
{
    // With a kept share of 0.25, for example, 12 W becomes 3 W, while a protected app stays at 12
    // W.
    return isProtected ? watts : watts * keptShare(rule);
}

std::string closedLine(double watts, double closed)
{
    // The absolute difference counts, so a rise is shown as well as a fall; 10 W against 9.96 W
    // differs by 0.04 and reads as unchanged.
    if (std::abs(closed - watts) >= unchangedBelow)
        return PanelFormat::watts(watts) + " → " + PanelFormat::watts(closed) + " closed";
    return PanelFormat::watts(watts) + " · unchanged closed";
}

std::string planLine(const ClosedPlan& plan)
{
    std::vector<std::string> parts{plan.lowPower ? "Low Power Mode on" : "Normal power mode"};
    if (plan.slowed > 0)
        parts.push_back(Numbers::integer(plan.slowed) + " app" + (plan.slowed == 1 ? "" : "s") + " slowed");
    if (plan.paused > 0)
        parts.push_back(Numbers::integer(plan.paused) + " paused");
    // Only when both counts are zero; a plan that just pauses apps shows the paused count and says
    // nothing about slowing.
    if (plan.slowed == 0 && plan.paused == 0)
        parts.push_back("nothing slowed");
    parts.push_back("≈" + PanelFormat::watts(plan.closedWatts));
    return Text::joined(parts, separator);
}

std::string planNames(const ClosedPlan& plan)
{
    if (plan.pausedNames.empty() && plan.slowedNames.empty())
        return std::string(nothingTouched);
    std::vector<std::string> lines;
    if (!plan.pausedNames.empty())
        lines.push_back("Pauses: " + Text::joined(plan.pausedNames, ", "));
    if (!plan.slowedNames.empty())
        lines.push_back("Slows: " + Text::joined(plan.slowedNames, ", "));
    lines.push_back("Agents, what they use, music and calls are never touched.");
    return Text::joined(lines, "\n");
}

std::string otherAppsTitle(double now, double closed)
{
    return "Other apps · " + PanelFormat::watts(now) + " → " + PanelFormat::watts(closed) + " closed";
}

// The change in whole percent, halves away from zero; its sign comes from the rounded figure, so a change that
// rounds to nothing reads "0%" either way.
std::optional<std::string> measuredLine(const std::optional<SavingsTest>& test, Time now)
{
    // An age of exactly 3600 seconds is already too old.
    if (!test || !(secondsBetween(test->date, now) < measurementLasts))
        return std::nullopt;
    if (test->apps.empty() && !(test->before > 0))
        return std::string(nothingTouched);
    // Apps were touched but there is no earlier draw to compare with; this also keeps the division
    // below from having a zero divisor.
    if (!(test->before > 0))
        return std::nullopt;
    // From 9.6 W to 5.8 W the ratio is about 0.604, a change of -39.6, which rounds to -40. Only
    // the plus sign is added by hand, since a negative number brings its own minus.
    const auto percent = static_cast<long long>(std::round((test->after / test->before - 1) * 100));
    return "Measured " + TimeOfDay::shortTime(test->date) + ": " + PanelFormat::watts(test->before) + " → "
        + PanelFormat::watts(test->after) + " (" + (percent > 0 ? "+" : "") + Numbers::integer(percent) + "%)";
}

} // namespace quorvello::AppsTexts
