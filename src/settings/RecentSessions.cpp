/*
 * Picks the latest sessions from the record and words each one for a list.
 */
#include "settings/RecentSessions.h"

#include "core/RelativeDate.h"
#include "core/Text.h"
#include "engine/PanelFormat.h"

#include <algorithm>

namespace quorvello::RecentSessions {

std::vector<SavingsStats::Session> newestFirst(const std::vector<SavingsStats::Session>& sessions)
{
    // A record shorter than the limit is returned whole, and an empty one gives an empty list.
    const std::size_t count = std::min(sessions.size(), shown);
    return {sessions.rbegin(), sessions.rbegin() + static_cast<std::ptrdiff_t>(count)};
}

std::string label(const SavingsStats::Session& session, Time now)
{
    std::string text = RelativeDate::text(session.date, now, RelativeDate::Position::sentenceStart);
    if (session.agent)
        text += " · " + *session.agent;
    return text;
}

std::string sessionLine(const SavingsStats::Session& session)
{
    std::vector<std::string> parts{PanelFormat::hm(session.closedMinutes / 60) + " closed"};
    // Skipped when a reading is missing or the charge rose: 80 to 68 gives "used 12%", equal
    // readings "used 0%", and 68 to 80 nothing.
    if (session.startPercent && session.endPercent && *session.endPercent <= *session.startPercent)
        parts.push_back("used " + std::to_string(*session.startPercent - *session.endPercent) + "%");
    // Half a minute of sleep or less is not mentioned.
    if (session.sleptMinutes > 0.5)
        parts.emplace_back("then slept");
    return Text::joined(parts, " · ");
}

} // namespace quorvello::RecentSessions
