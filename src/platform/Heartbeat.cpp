#include "platform/Heartbeat.h"

#include "core/Files.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/Utf8.h"
#include "host/Host.h"
#include "host/SystemLog.h"
#include "platform/AppLock.h"
#include "platform/Procs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::Heartbeat {

namespace {

using std::chrono::seconds;

constexpr auto beatLimit = seconds(120);
constexpr auto wakeLimit = seconds(180);
// For a heartbeat in another form, only its modification time counts.
constexpr auto modifiedLimit = seconds(90);

Time now()
{
    return Host::current().clock->now();
}

// The pieces of the text between blanks that are unsigned 64-bit decimals, in order.
std::vector<std::uint64_t> numbers(const std::string& text)
{
    std::vector<std::uint64_t> found;
    if (!Utf8::isValid(text))
        return found;
    for (std::string_view piece : Text::pieces(text, " "))
        if (const auto number = Numbers::parseUnsigned(piece))
            found.push_back(*number);
    return found;
}

// The process of the pid runs with that start time, or holds the app's lock: it is then the app that beat, though it
// counts start times from another boot time than this process (a boot record that it could not keep, after a step
// of the clock), while a process that took the pid of an app gone holds no lock of its.
bool runsWithStart(std::uint64_t pid, std::uint64_t start)
{
    if (start == 0 || pid == 0 || !std::in_range<pid_t>(pid))
        return false;
    return Procs::isSame(static_cast<pid_t>(pid), start) || AppLock::heldBy(static_cast<pid_t>(pid));
}

} // namespace

StateFiles::Path file()
{
    return StateFiles::file("alive");
}

Beater::Beater() : pid_(std::to_string(::getpid())), start_(Procs::startTime(::getpid())), file_(file(), 0600)
{
}

std::error_code Beater::beat()
{
    if (!start_)
        start_ = Procs::startTime(::getpid());
    const auto beatSeconds = std::chrono::duration_cast<seconds>(now().time_since_epoch()).count();
    if (file_.replace(std::to_string(beatSeconds) + ' ' + pid_ + ' ' + std::to_string(start_.value_or(0))))
        return {};
    const std::error_code failure(errno, std::generic_category());
    StateFiles::touch(file_.target());
    return failure;
}

void Beater::keepBootRecord()
{
    std::string unkept = Procs::keepBootRecord();
    if (!unkept.empty() && recordUnkept_.empty())
        SystemLog::write("Quorvello: couldn't keep the boot record (" + unkept
                         + "); after a step of the clock its watchdog may take it for gone");
    recordUnkept_ = std::move(unkept);
}

std::optional<Beat> lastBeat()
{
    const auto values = numbers(StateFiles::read(file()).value_or(""));
    if (values.size() != 3)
        return std::nullopt;
    return Beat{values[0], values[1], values[2]};
}

bool appIsAlive()
{
    const Time current = now();
    const auto when = Files::modified(file());
    const auto beat = lastBeat();
    if (!beat)
        return when && current - *when < modifiedLimit;
    if (!runsWithStart(beat->pid, beat->start))
        return false;
    const double beatSeconds = std::max(static_cast<double>(beat->seconds), when ? unixSeconds(*when) : 0.0);
    if (unixSeconds(current) - beatSeconds < std::chrono::duration<double>(beatLimit).count())
        return true;
    const auto woke = lastWake();
    return woke && current - *woke < wakeLimit;
}

std::optional<Time> lastWake()
{
    const auto wake = Host::current().sysctl->wakeTime();
    static const double latest = std::chrono::duration<double>(Time::max().time_since_epoch()).count();
    // Also false for a value that is not a number.
    if (!wake || !(*wake >= 1 && *wake < latest))
        return std::nullopt;
    return Time(seconds(static_cast<long long>(*wake)));
}

} // namespace quorvello::Heartbeat
