// The commands that decide whether the Mac stays awake: the mode, holds, the phone's wake and the scheduled wake.
#include "commands/CommandCenter.h"

#include "core/IsoTime.h"
#include "core/Numbers.h"
#include "core/TimeOfDay.h"
#include "core/Utf8.h"
#include "engine/Engine.h"
#include "engine/PanelFormatTime.h"
#include "host/Host.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace quorvello {

namespace {

constexpr double longestMinutes = 10080;
constexpr double longestWakeMinutes = 1440;
constexpr double shortestWakeMinutes = 5;
constexpr double defaultWakeMinutes = 60;
constexpr double latestHour = 23;
constexpr double largestPid = std::numeric_limits<std::int32_t>::max();
// A phone wake older than this finds a Mac with its lid open already awake.
constexpr double stalestWakeSeconds = 300;
constexpr std::size_t longestReason = 80;

const std::string needsSetup =
    "Quorvello needs its one-time setup first. Open Quorvello from the menu bar and click Continue.";

// A process id argument: `num` never gives a negative value and caps at the largest pid, so it always fits.
std::optional<std::int32_t> pidArgument(const CommandArgs& args, std::string_view key)
{
    const auto number = args.num(key, largestPid);
    if (!number)
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// A process that exists, even one of another user, which may not be signalled.
bool runs(std::int32_t pid)
{
    return pid >= 2 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string reasonArgument(const CommandArgs& args, std::string_view fallback)
{
    return std::string(Utf8::firstCharacters(args.str("reason").value_or(std::string(fallback)), longestReason));
}

// The time argument of a scheduled wake: a text, or a number as its decimal text.
std::optional<std::string> wakeTimeArgument(const CommandArgs& args)
{
    if (auto text = args.str("time"))
        return text;
    const Json* number = args.value("time");
    if (number && number->is_number())
        return Numbers::shortest(number->get<double>());
    return std::nullopt;
}

} // namespace

Json CommandCenter::holdDict(const Hold& hold)
{
    Json dict = {{"id", hold.id}, {"reason", hold.reason}};
    if (hold.until)
        dict["until"] = IsoTime::format(*hold.until);
    if (hold.pid)
        dict["pid"] = *hold.pid;
    return dict;
}

void CommandCenter::mode(Call& call)
{
    const auto mode = parseMode(call.args.str("mode").value_or(""));
    if (!mode) {
        fail(call, "mode must be off, when_busy (auto) or always");
        return;
    }
    if (*mode != Mode::on) {
        Config next = engine_->config.get();
        next.mode = *mode;
        engine_->apply(std::move(next), true);
    } else if (const auto hour = call.args.num("until_hour", latestHour)) {
        engine_->stayAwake(PanelFormatTime::next(static_cast<int>(*hour), Host::current().clock->now()));
    } else if (const auto minutes = call.args.num("minutes", longestMinutes)) {
        engine_->stayAwake(std::max(static_cast<int>(*minutes), 1));
    } else {
        engine_->stayAwake(std::optional<int>());
    }
    okAsked(call);
}

// Whatever asked for it, the switch may not have been taken: the request is carried out all the same, and its
// reply warns that closing the lid would sleep the Mac, and why.
void CommandCenter::okAsked(Call& call, Json dict) const
{
    if (const auto refused = engine_->holdRefused())
        dict["warning"] = refused->why;
    ok(call, std::move(dict));
}

void CommandCenter::sleepNow(Call& call)
{
    engine_->sleepNow();
    ok(call);
}

void CommandCenter::hold(Call& call)
{
    if (!engine_->setupReady.get()) {
        fail(call, needsSetup);
        return;
    }
    auto pid = pidArgument(call.args, "pid");
    if (pid && !runs(*pid))
        pid.reset();
    // A "pid" that is there at all must name a running process: null or a text that is no number included.
    if (call.args.has("pid") && !pid) {
        fail(call, "pid must be a running process id");
        return;
    }
    const Hold made = engine_->addHold(reasonArgument(call.args, "Asked to stay awake"),
                                       call.args.num("minutes", longestMinutes), pid,
                                       pidArgument(call.args, "owner"));
    okAsked(call, {{"hold", holdDict(made)}});
}

void CommandCenter::release(Call& call)
{
    if (const auto id = call.args.str("id")) {
        ok(call, {{"released", engine_->releaseHold(id)}});
        return;
    }
    // Only a true Bool ends them all (or 1, as a Bool may arrive as a number); the text "true" does not.
    const Json* all = call.args.value("all");
    if (all && (*all == true || (all->is_number() && *all == 1))) {
        ok(call, {{"released", engine_->releaseHold(std::nullopt)}});
        return;
    }
    fail(call, "id: the hold to end (see quorvello status), or all: true");
}

void CommandCenter::releaseOwn(Call& call)
{
    const auto id = call.args.str("id");
    const auto pid = pidArgument(call.args, "pid");
    if (!id || !pid) {
        fail(call, "needs id and pid");
        return;
    }
    const int released = engine_->releaseHolds(*pid, id);
    if (released == 0) {
        fail(call, "no hold " + *id + " made by this session");
        return;
    }
    ok(call, {{"released", released}});
}

void CommandCenter::releasePid(Call& call)
{
    const auto pid = pidArgument(call.args, "pid");
    if (!pid) {
        fail(call, "needs pid");
        return;
    }
    ok(call, {{"released", engine_->releaseHolds(*pid, std::nullopt)}});
}

// The phone asks a Mac it has just reached to stay awake. Arriving late at a Mac with its lid open, it finds the
// Mac awake anyway.
void CommandCenter::wake(Call& call)
{
    if (!engine_->setupReady.get()) {
        fail(call, needsSetup);
        return;
    }
    const Json* age = call.args.value("_age");
    if (!engine_->lidClosed.get() && age && age->is_number() && age->get<double>() > stalestWakeSeconds) {
        ok(call, {{"skipped", "already awake"}});
        return;
    }
    const double minutes = std::max(call.args.num("minutes", longestWakeMinutes).value_or(defaultWakeMinutes),
                                    shortestWakeMinutes);
    const Hold made =
        engine_->addHold(reasonArgument(call.args, "Woken from your phone"), minutes, std::nullopt, std::nullopt);
    okAsked(call, {{"hold", holdDict(made)}});
}

// Schedules the wake of the sleeping Mac, or clears it. Clearing needs no setup.
void CommandCenter::wakeAt(Call& call)
{
    const auto time = wakeTimeArgument(call.args);
    if (!time) {
        fail(call, "time: HH:MM, off, or Unix seconds");
        return;
    }
    if (const std::string word = Utf8::lowercased(*time); word == "off" || word == "none" || word == "cancel") {
        engine_->setWake(std::nullopt, std::nullopt);
        ok(call, {{"wakeAt", nullptr}});
        return;
    }
    if (!engine_->wakeReady.get()) {
        fail(call, "Scheduled wakes need Set Up to run again (Settings › General › Set Up), once, after this "
                   "update.");
        return;
    }
    const auto at = parseWakeTime(*time, Host::current().clock->now());
    if (!at) {
        fail(call, "time: HH:MM (24-hour), off, or Unix seconds");
        return;
    }
    std::optional<int> minutes;
    if (const auto given = call.args.num("minutes", longestWakeMinutes))
        minutes = static_cast<int>(*given);
    engine_->setWake(*at, minutes);
    ok(call, {{"wakeAt", TimeOfDay::dateAndTime(*at)}});
}

} // namespace quorvello
