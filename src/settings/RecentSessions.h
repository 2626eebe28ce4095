#pragma once

#include "core/Clock.h"
#include "platform/Stats.h"

#include <string>
#include <vector>

// The lid-closed sessions that the About section lists, and how each reads.
namespace quorvello::RecentSessions {

// How many of the newest sessions are listed.
inline constexpr std::size_t shown = 8;

// The last `shown` sessions of the record (which is oldest first), newest first.
std::vector<SavingsStats::Session> newestFirst(const std::vector<SavingsStats::Session>& sessions);
// A session's label: when it was, relative to `now`, as a sentence starts ("Yesterday"), then " · " and the agent
// that was working, when one was.
std::string label(const SavingsStats::Session& session, Time now);
// A session in one line: how long the lid stayed closed, the battery used when it did not charge, and whether the
// Mac then slept: "2 h 5 min closed · used 12% · then slept".
std::string sessionLine(const SavingsStats::Session& session);

} // namespace quorvello::RecentSessions
