#include "platform/Procs.h"

#include "core/Files.h"
#include "core/Utf8.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <memory>
#include <string_view>

namespace quorvello::Procs {

namespace {

std::string procFile(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The boot time in whole seconds, from the "btime" line of /proc/stat.
std::optional<std::uint64_t> readBootSeconds()
{
    auto stat = Files::read("/proc/stat");
    if (!stat)
        return std::nullopt;
    std::string_view text = *stat;
    auto at = text.find("\nbtime ");
    if (at == std::string_view::npos)
        return std::nullopt;
    return parseNumber<std::uint64_t>(text.substr(at + 7));
}

const std::optional<std::uint64_t>& bootSeconds()
{
    static const std::optional<std::uint64_t> seconds = readBootSeconds();
    return seconds;
}

// The fields of /proc/<pid>/stat after the name, which is in parentheses and may itself hold blanks and ")".
std::vector<std::string_view> fieldsAfterName(std::string_view stat, std::string_view& name)
{
    auto open = stat.find('(');
    auto close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    name = stat.substr(open + 1, close - open - 1);
    std::string_view rest = stat.substr(close + 1);
    std::vector<std::string_view> fields;
    for (auto pos = rest.find_first_not_of(" \n"); pos != std::string_view::npos;
         pos = rest.find_first_not_of(" \n", pos)) {
        auto end = rest.find_first_of(" \n", pos);
        fields.push_back(rest.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

} // namespace

std::vector<pid_t> allPids()
{
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return pids;
    while (const dirent* entry = ::readdir(proc.get())) {
        std::string_view name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        if (auto pid = parseNumber<pid_t>(name); pid && *pid >= 1)
            pids.push_back(*pid);
    }
    return pids;
}

std::optional<Info> info(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    auto stat = Files::read(procFile(pid, "stat"));
    const auto& boot = bootSeconds();
    if (!stat || !boot)
        return std::nullopt;
    std::string_view name;
    auto fields = fieldsAfterName(*stat, name);
    // After the name: state (index 0), ppid (1), ..., starttime (19), in clock ticks since boot.
    if (fields.size() < 20)
        return std::nullopt;
    auto parent = parseNumber<pid_t>(fields[1]);
    auto ticks = parseNumber<std::uint64_t>(fields[19]);
    if (!parent || !ticks)
        return std::nullopt;
    static const std::uint64_t ticksPerSecond = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    const std::uint64_t start = *boot * 1'000'000 + *ticks * 1'000'000 / ticksPerSecond;
    return Info{pid, *parent, start, std::string(name)};
}

std::optional<std::uint64_t> startTime(pid_t pid)
{
    if (auto found = info(pid))
        return found->start;
    return std::nullopt;
}

bool isSame(pid_t pid, std::uint64_t start)
{
    auto current = startTime(pid);
    return current && *current == start;
}

std::optional<std::string> path(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(procFile(pid, "exe").c_str(), buffer, sizeof buffer);
    if (length < 1)
        return std::nullopt;
    std::string_view target(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.remove_suffix(deleted.size());
    return Utf8::repaired(target);
}

std::vector<std::string> arguments(pid_t pid)
{
    std::vector<std::string> args;
    if (pid < 1)
        return args;
    auto cmdline = Files::read(procFile(pid, "cmdline"));
    if (!cmdline)
        return args;
    std::string_view rest = *cmdline;
    while (!rest.empty()) {
        auto end = rest.find('\0');
        args.push_back(Utf8::repaired(rest.substr(0, end)));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return args;
}

Time bootTime()
{
    const auto& boot = bootSeconds();
    if (!boot)
        return Time::min();
    return Time(std::chrono::seconds(*boot));
}

} // namespace quorvello::Procs
