#pragma once

#include "agents/AgentSession.h"
#include "core/Clock.h"
#include "engine/Figures.h"
#include "platform/Hold.h"
#include "platform/Stats.h"

#include <optional>
#include <string>

// The Apps tab's texts, worked out from what its rows show, without widgets.
namespace quorvello::AppsTexts {

// What a session does now, in parts joined by " · ": what it asked for (a requester), or whether it waits, works
// (with its watts from 0.05 W) or went quiet and when, with the seconds until the Mac may sleep; then its project,
// and "doesn't keep awake" for a kind that is only shown.
std::string agentState(const AgentSession& session, bool working, bool trackOnly, std::optional<double> sleepsIn,
                       Time now);
// Until when a hold lasts: "Until 14:30 · 25 min left", "Until released" or "While process 4242 runs".
std::string holdLine(const Hold& hold, Time now);

// What an app would draw with the lid closed: all of it while protected, else its rule's share.
double closedWatts(double watts, bool isProtected, AppRule rule);
// "12 W → 3.0 W closed", or "0.1 W · unchanged closed" when the two differ by less than 0.05 W.
std::string closedLine(double watts, double closed);
// The lid-closed plan in one line: "Low Power Mode on · 3 apps slowed · 2 paused · ≈4.2 W".
std::string planLine(const ClosedPlan& plan);
// The apps the plan pauses and slows, by name, for the plan line's tooltip.
std::string planNames(const ClosedPlan& plan);
// The other-apps section's title: "Other apps · 12 W → 3.4 W closed".
std::string otherAppsTitle(double now, double closed);
// The last measurement while it is less than an hour old: "Measured 14:05: 9.6 W → 5.8 W (-40%)" when it measured
// a draw before, "Nothing would be slowed or paused right now" when the rules touched no app; nothing otherwise.
std::optional<std::string> measuredLine(const std::optional<SavingsTest>& test, Time now);

} // namespace quorvello::AppsTexts
