/*
 * Keeps the record of lid-closed periods as JSON in the state folder and sums it up on request.
 * Decoding is all or nothing: one bad member in one session makes the whole text fail, and load
 * then yields empty statistics. New data enters through add, which raises the totals, trims the
 * list and calls save. Before replacing the file, save makes sure that a text there which load
 * could not use has been set aside.
 */
#include "platform/Stats.h"

#include "core/Files.h"
#include "core/IsoTime.h"
#include "core/JsonRead.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

#include <chrono>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// 7 days of 86,400 s. It is a fixed span and not seven calendar days, so a clock change to or from
// summer time does not move the boundary by an hour.
constexpr Duration weekLength = 604'800s;

// Used by both load and keepBroken, so the texts load gives up on are exactly those kept aside
// before a save.
std::optional<SavingsStats> decoded(std::string_view text)
{
    const auto value = JsonText::parse(text);
    return value ? SavingsStats::fromJson(*value) : std::nullopt;
}

// A stats.json that does not decode is kept before anything replaces it. False when something is there that could
// not be kept (a file that cannot even be read among them).
bool keepBroken()
{
    const auto record = SavingsStats::file();
    const auto text = StateFiles::read(record);
    // A failed read is harmless only when no file is there, because then nothing can be lost.
    if (!text)
        return !StateFiles::exists(record);
    // A text that decodes ends the check here, so ordinary saves make no copy.
    return decoded(*text) || StateFiles::setAside(record, *text, Host::current().clock->now());
}

} // namespace

std::optional<SavingsStats::Session> SavingsStats::Session::fromJson(const Json& value)
{
    const auto date = JsonRead::requiredMember(value, "date", JsonRead::date);
    const auto closedMinutes = JsonRead::requiredMember(value, "closedMinutes", JsonRead::number);
    const auto whSaved = JsonRead::requiredMember(value, "whSaved", JsonRead::number);
    const auto sleptMinutes = JsonRead::requiredMember(value, "sleptMinutes", JsonRead::number);
    const auto whAvoided = JsonRead::requiredMember(value, "whAvoided", JsonRead::number);
    // This tests whether each member was read, not its value: a session with 0 Wh saved is
    // accepted.
    if (!date || !closedMinutes || !whSaved || !sleptMinutes || !whAvoided)
        return std::nullopt;
    Session session;
    session.date = *date;
    session.closedMinutes = *closedMinutes;
    session.whSaved = *whSaved;
    session.sleptMinutes = *sleptMinutes;
    session.whAvoided = *whAvoided;
    // A missing optional member leaves its field unset, while one of the wrong type rejects the
    // session, and through the list the whole file.
    if (!JsonRead::optionalMember(value, "startPercent", session.startPercent, JsonRead::whole<int>)
        || !JsonRead::optionalMember(value, "endPercent", session.endPercent, JsonRead::whole<int>)
        || !JsonRead::optionalMember(value, "agent", session.agent, JsonRead::text))
        return std::nullopt;
    return session;
}

Json SavingsStats::Session::toJson() const
{
    Json object = {{"date", IsoTime::format(date)},
                   {"closedMinutes", closedMinutes},
                   {"whSaved", whSaved},
                   {"sleptMinutes", sleptMinutes},
                   {"whAvoided", whAvoided}};
    if (startPercent)
        object["startPercent"] = *startPercent;
    if (endPercent)
        object["endPercent"] = *endPercent;
    if (agent)
        object["agent"] = *agent;
    return object;
}

std::optional<SavingsStats> SavingsStats::fromJson(const Json& value)
{
    // A single session that does not read fails the list, so no partly read history is returned
    // that a later save would write over the full one.
    auto sessions = JsonRead::requiredMember(value, "sessions", [](const Json& list) {
        return JsonRead::list(list, Session::fromJson);
    });
    const auto saved = JsonRead::requiredMember(value, "allTimeWhSaved", JsonRead::number);
    const auto avoided = JsonRead::requiredMember(value, "allTimeWhAvoided", JsonRead::number);
    if (!sessions || !saved || !avoided)
        return std::nullopt;
    return SavingsStats{.sessions = std::move(*sessions), .allTimeWhSaved = *saved, .allTimeWhAvoided = *avoided};
}

std::optional<Json> SavingsStats::toJson() const
{
    Json list = Json::array();
    for (const Session& session : sessions)
        list.push_back(session.toJson());
    Json object = {{"sessions", std::move(list)},
                   {"allTimeWhSaved", allTimeWhSaved},
                   {"allTimeWhAvoided", allTimeWhAvoided}};
    // Checked on the finished object, so the sessions' numbers count as well as the totals: one
    // NaN in an old session is enough to withhold everything.
    if (JsonText::hasNonFinite(object))
        return std::nullopt;
    return object;
}

std::filesystem::path SavingsStats::file()
{
    return StateFiles::file("stats.json");
}

SavingsStats SavingsStats::load()
{
    const auto text = StateFiles::read(file());
    return text ? decoded(*text).value_or(SavingsStats{}) : SavingsStats{};
}

void SavingsStats::add(Session session)
{
    allTimeWhSaved += session.whSaved;
    allTimeWhAvoided += session.whAvoided;
    sessions.push_back(std::move(session));
    // With 401 held, the end minus 400 is the second session, so one goes; a file loaded with 450
    // loses 51 at the next add. Without the size check, a shorter list would give an iterator
    // before its beginning.
    if (sessions.size() > kept)
        sessions.erase(sessions.begin(), sessions.end() - static_cast<std::ptrdiff_t>(kept));
    save();
}

void SavingsStats::save() const
{
    const auto json = toJson();
    // The order matters: when the values cannot be turned into JSON, the existing file is not even
    // moved aside. When it can be neither read nor set aside, nothing is written.
    if (json && keepBroken())
        StateFiles::writeAtomically(JsonText::pretty(*json), file());
}

SavingsStats::Week SavingsStats::week(Time now) const
{
    const Time since = now - weekLength;
    Week sums;
    for (const Session& session : sessions) {
        // A session exactly 604,800 s old is left out, one a second younger counts. The date is
        // when the lid closed, so a period that began before the boundary is left out whole even
        // if it ended after it. Dates later than `now` are counted too. The loop goes through the
        // full list, so the sums do not depend on its order.
        if (!(session.date > since))
            continue;
        sums.wh += session.whSaved;
        sums.whAvoided += session.whAvoided;
        sums.sleptMinutes += session.sleptMinutes;
        sums.closedMinutes += session.closedMinutes;
        ++sums.count;
    }
    return sums;
}

} // namespace quorvello
