#include "engine/Engine.h"

#include "core/JsonRead.h"
#include "core/Uuid.h"
#include "engine/PanelFormat.h"
#include "engine/PanelFormatTime.h"
#include "platform/Procs.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quorvello {

namespace {

// The longest timed Always, a week in minutes.
constexpr int longestAlways = 10080;

StateFiles::Path runtimeFile()
{
    return StateFiles::file("runtime.json");
}

// runtime.json: every hold, in list order.
struct Runtime {
    std::vector<Hold> holds;

    // Nothing unless "holds" is a list of which every entry reads as a hold.
    static std::optional<Runtime> fromJson(const Json& value)
    {
        auto holds = JsonRead::requiredMember(value, "holds", Hold::listFromJson);
        if (!holds)
            return std::nullopt;
        return Runtime{std::move(*holds)};
    }
    Json toJson() const { return {{"holds", Hold::listJson(holds)}}; }
};

} // namespace

// A hold lasts until its end has passed and, when it names a process, while that very process runs: one made
// before the last boot, gone, or replaced by another under the same pid has ended.
bool Engine::isLive(const Hold& hold) const
{
    if (hold.until && clock_.now() > *hold.until)
        return false;
    if (!hold.pid)
        return true;
    // The start time tells the very process, and one of an earlier boot started before this boot began, so no
    // process of this boot has its start time: the time of making is not asked, which a clock set back past the
    // boot time puts before the boot.
    if (hold.pidStart)
        return Procs::isSame(*hold.pid, hold.pidStart);
    // Without it, the hold stands for whatever runs under that pid, but only in the boot it was made in.
    return hold.created >= Hold::bootTime() && Procs::isSame(*hold.pid, std::nullopt);
}

Hold Engine::addHold(const std::string& reason, std::optional<double> minutes, std::optional<std::int32_t> pid,
                     std::optional<std::int32_t> owner)
{
    const Time now = clock_.now();
    Hold hold;
    hold.id = Uuid::shortId();
    hold.reason = reason;
    // Through seconds since 1970, so that an end too far out stops at the farthest time there is.
    if (minutes)
        hold.until = fromUnixSeconds(unixSeconds(now) + *minutes * 60);
    hold.pid = pid;
    if (pid)
        hold.pidStart = Procs::startTime(*pid);
    hold.created = now;
    hold.owner = owner;
    holds.modify([&](std::vector<Hold>& list) { list.push_back(hold); });
    saveRuntime();
    evaluate();
    announce(reason, minutes ? "Staying awake for " + PanelFormat::awakeDuration(*minutes) : "Staying awake");
    return hold;
}

// Removes the holds that match, saves when any went and decides again. The count is of the matching holds only,
// not of holds that the decision drops meanwhile because they ran out.
int Engine::removeHolds(const std::function<bool(const Hold&)>& matches)
{
    std::size_t removed = 0;
    holds.modify([&](std::vector<Hold>& list) { removed = std::erase_if(list, matches); });
    if (removed > 0)
        saveRuntime();
    evaluate();
    return static_cast<int>(removed);
}

int Engine::releaseHold(const std::optional<std::string>& id)
{
    return removeHolds([&](const Hold& hold) { return !id || hold.id == *id; });
}

int Engine::releaseHolds(std::int32_t ownedBy, const std::optional<std::string>& id)
{
    return removeHolds([&](const Hold& hold) {
        return (hold.owner == ownedBy || hold.pid == ownedBy) && (!id || hold.id == *id);
    });
}

void Engine::stayAwake(std::optional<int> minutes)
{
    Config next = config.get();
    if (next.mode != Mode::on)
        next.modeBeforeAlways = next.mode;
    next.mode = Mode::on;
    if (minutes)
        next.alwaysUntil = unixSeconds(clock_.now()) + std::min(*minutes, longestAlways) * 60.0;
    else
        next.alwaysUntil.reset();
    apply(std::move(next), true);
    evaluate();
    announce(minutes ? "Awake for " + PanelFormat::awakeDuration(*minutes) : "Always awake",
             "Keeps working with the lid closed");
}

// At least a minute, and at most the longest timed Always, so that the announcement names the period kept.
void Engine::stayAwake(Time until)
{
    stayAwake(std::min(PanelFormatTime::minutesUntil(until, clock_.now()), longestAlways));
}

// The person wants the Mac asleep now: no holds, no Always, and agent work silenced until it wakes or the lid
// opens. With the lid closed, ending the hold asks for the sleep.
void Engine::sleepNow()
{
    if (!holds->empty()) {
        holds = std::vector<Hold>{};
        saveRuntime();
    }
    if (config->mode == Mode::on) {
        Config next = config.get();
        next.mode = next.modeBeforeAlways.value_or(Mode::auto_);
        apply(std::move(next), true);
    }
    snoozed = true;
    evaluate();
    if (!lidClosed.get() && !holding.get() && !previewOnly)
        Shell::pmsetRoot({"sleepnow"});
}

// runtime.json is written compact and whole, once per loop turn however many changes the turn made: the write
// waits for the loop.
void Engine::saveRuntime()
{
    if (previewOnly || runtimeSaveDue_)
        return;
    runtimeSaveDue_ = true;
    loop_.post([weak = weak_from_this()] {
        if (auto engine = weak.lock())
            engine->writeRuntime();
    });
}

// The save that is due, if one is. Never over a file that could not be read and could not be set aside; a failure
// leaves the holds in memory only.
void Engine::writeRuntime()
{
    if (!std::exchange(runtimeSaveDue_, false) || runtimeKept_)
        return;
    StateFiles::writeAtomically(JsonText::compact(Runtime{holds.get()}.toJson()), runtimeFile());
}

// The live holds of runtime.json, in file order; the file is written again with the next change. A file that does
// not read whole restores nothing and is kept first, so that the holds in it are not overwritten without a word.
void Engine::restoreRuntime()
{
    auto text = StateFiles::read(runtimeFile());
    if (!text && errno == ENOENT)
        return;
    auto parsed = text ? JsonText::parse(*text) : std::nullopt;
    auto runtime = parsed ? Runtime::fromJson(*parsed) : std::nullopt;
    if (!runtime) {
        keepBrokenRuntime(text);
        return;
    }
    std::erase_if(runtime->holds, [&](const Hold& hold) { return !isLive(hold); });
    holds = std::move(runtime->holds);
}

// Its text is copied aside; a file that cannot even be read (a named pipe, a huge file) is moved aside itself.
void Engine::keepBrokenRuntime(const std::optional<std::string>& text)
{
    const Time now = clock_.now();
    const auto file = runtimeFile();
    const auto keptAs = text ? StateFiles::setAside(file, *text, now) : StateFiles::moveAside(file, now);
    if (keptAs) {
        raiseNote("Holds couldn't be read", "Quorvello started without them. The file was kept as " + *keptAs + ".");
        return;
    }
    runtimeKept_ = true;
    raiseNote("Holds couldn't be read",
              "Quorvello started without them and leaves runtime.json as it is, so new holds last until it quits.");
}

} // namespace quorvello
