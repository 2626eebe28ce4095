#include "host/ProcFs.h"

#include "core/Files.h"
#include "core/Text.h"
#include "core/UniqueFd.h"
#include "core/Utf8.h"
#include "host/BootRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace quorvello::ProcFs {

// The kernel writes a record out whole at one read into a buffer that holds it: it is read at once, and read on only
// when the buffer was filled.
std::optional<std::string> readRecord(int fd)
{
    std::string record(4096, '\0');
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, record.data() + have, record.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        have += static_cast<std::size_t>(got);
        if (have < record.size()) {
            record.resize(have);
            return record;
        }
        record.resize(record.size() * 2);
    }
}

namespace {

// A file of /proc, from its path relative to it. Every read looks /proc up by its path, as a listing does, so that both
// read the /proc mounted now: one kept open stays the one mounted when it was opened, and a process that mounts
// another later (that of a pid namespace of its own) would list the new one's processes but read the old one's counts
// and its own pid there.
std::string procFile(std::string_view name)
{
    return "/proc/" + std::string(name);
}

// A process's file, relative to /proc.
std::string processFile(pid_t pid, const char* name)
{
    return std::to_string(pid) + "/" + name;
}

} // namespace

UniqueFd openProcessFile(pid_t pid, const char* name, int flags)
{
    return UniqueFd(::open(procFile(processFile(pid, name)).c_str(), flags | O_CLOEXEC));
}

namespace {

std::optional<std::string> readFile(std::string_view name)
{
    const UniqueFd fd(::open(procFile(name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return readRecord(fd.get());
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

// A count of the system's, from its line of /proc/stat ("btime 1765861234", "processes 2157").
std::optional<std::uint64_t> systemCount(std::string_view name)
{
    const auto stat = readFile("stat");
    if (!stat)
        return std::nullopt;
    const std::string_view text = *stat;
    const auto at = text.find("\n" + std::string(name) + " ");
    if (at == std::string_view::npos)
        return std::nullopt;
    return parseNumber<std::uint64_t>(text.substr(at + name.size() + 2));
}

// The boot's id, as the kernel gives it: 36 characters, hexadecimal digits and "-".
std::optional<std::string> bootId()
{
    auto id = readFile("sys/kernel/random/boot_id");
    if (!id || !id->ends_with('\n'))
        return std::nullopt;
    id->pop_back();
    if (id->size() != 36 || id->find_first_not_of("0123456789abcdef-") != std::string::npos)
        return std::nullopt;
    return id;
}

// The boot that start times count from (BootRecord), looked up once per process: its id, and the boot time with
// the record's state. Where the boot cannot be told (no id), the kernel's boot time.
struct CountedBoot {
    std::optional<std::string> id;
    std::optional<std::uint64_t> seconds;
    std::string unkept;
};

const CountedBoot& countedBoot()
{
    static const CountedBoot boot = [] {
        CountedBoot counted{bootId(), systemCount("btime"), {}};
        if (!counted.seconds)
            return counted;
        if (!counted.id) {
            counted.unkept = "the boot's id can't be read from /proc/sys/kernel/random/boot_id";
            return counted;
        }
        auto settled = BootRecord::settle(BootRecord::file(), BootRecord::earlierFile(), *counted.id,
                                          *counted.seconds);
        counted.seconds = settled.seconds;
        counted.unkept = std::move(settled.unkept);
        return counted;
    }();
    return boot;
}

const std::optional<std::uint64_t>& bootSeconds()
{
    return countedBoot().seconds;
}

std::uint64_t ticksPerSecond()
{
    static const auto ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return ticks;
}

// /proc/<pid>/stat: the name in parentheses (which may itself hold blanks and ")"), then the fields: state
// (index 0), ppid (1), ..., flags (6), ..., utime (11) and stime (12) in clock ticks, ..., starttime (19) in clock
// ticks since boot, ..., startcode (23), endcode (24) and startstack (25).
class Stat {
public:
    static std::optional<Stat> read(pid_t pid)
    {
        if (pid < 1)
            return std::nullopt;
        auto text = readFile(processFile(pid, "stat"));
        if (!text)
            return std::nullopt;
        return parse(std::move(*text));
    }

    static std::optional<Stat> parse(std::string text)
    {
        if (!bootSeconds())
            return std::nullopt;
        Stat stat(std::move(text));
        if (!stat.complete_)
            return std::nullopt;
        return stat;
    }

    std::string name() const { return text_.substr(nameAt_, nameLength_); }
    std::string_view nameView() const { return std::string_view(text_).substr(nameAt_, nameLength_); }
    std::string_view field(std::size_t index) const
    {
        return std::string_view(text_).substr(fields_[index].first, fields_[index].second);
    }
    template <typename Number>
    std::optional<Number> number(std::size_t index) const
    {
        return parseNumber<Number>(field(index));
    }
    std::optional<std::uint64_t> start() const
    {
        auto since = number<std::uint64_t>(19);
        if (!since)
            return std::nullopt;
        return *bootSeconds() * 1'000'000 + *since * 1'000'000 / ticksPerSecond();
    }

private:
    explicit Stat(std::string text) : text_(std::move(text))
    {
        const std::string_view all = text_;
        const auto open = all.find('(');
        const auto close = all.rfind(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            return;
        nameAt_ = open + 1;
        nameLength_ = close - open - 1;
        std::size_t count = 0;
        for (auto pos = all.find_first_not_of(" \n", close + 1); pos != std::string_view::npos && count < fieldCount;
             pos = all.find_first_not_of(" \n", pos)) {
            const auto end = std::min(all.find_first_of(" \n", pos), all.size());
            fields_[count++] = {pos, end - pos};
            pos = end;
        }
        complete_ = count == fieldCount;
    }

    static constexpr std::size_t fieldCount = 26;
    // Offsets into the text, so that a moved Stat stays whole.
    std::string text_;
    std::size_t nameAt_ = 0;
    std::size_t nameLength_ = 0;
    std::array<std::pair<std::size_t, std::size_t>, fieldCount> fields_{};
    bool complete_ = false;
};

} // namespace

namespace {

// Where a pid's entry lies in a listing of /proc: the pid plus this (the kernel's entries before the first process's);
// 0 while no listing has shown it.
std::atomic<long> pidPosition = 0;

// The pids of the listing from where it stands, with their marks. Each entry tells where the next one lies, which
// tells where the pids' entries lie; false when they do not lie the same way throughout.
bool readPids(DIR* proc, std::vector<ProcessTable::Entry>& found)
{
    std::optional<long> next;
    std::optional<long> position;
    bool even = true;
    while (const dirent* entry = ::readdir(proc)) {
        std::string_view name = entry->d_name;
        const auto pid = name.find_first_not_of("0123456789") == std::string_view::npos
            ? parseNumber<pid_t>(name)
            : std::nullopt;
        if (pid && next) {
            even = even && (!position || *position == *next - *pid);
            position = *next - *pid;
        }
        next = entry->d_off;
        if (pid && *pid >= 1)
            found.push_back({*pid, entry->d_ino});
    }
    if (position && !even)
        pidPosition = 0;
    else if (position)
        pidPosition = *position;
    return even;
}

std::unique_ptr<DIR, int (*)(DIR*)> openProc()
{
    return {::opendir("/proc"), ::closedir};
}

} // namespace

std::vector<ProcessTable::Entry> listing()
{
    std::vector<ProcessTable::Entry> found;
    if (const auto proc = openProc())
        readPids(proc.get(), found);
    return found;
}

std::optional<std::vector<ProcessTable::Entry>> listingAbove(pid_t above)
{
    const long position = pidPosition;
    const auto proc = openProc();
    if (position <= 0 || !proc)
        return std::nullopt;
    ::seekdir(proc.get(), position + above + 1);
    std::vector<ProcessTable::Entry> found;
    if (!readPids(proc.get(), found) || (!found.empty() && found.front().pid <= above))
        return std::nullopt;
    return found;
}

std::optional<Counts> counts()
{
    // Both counts cover every pid namespace, seen from any of them.
    const auto started = systemCount("processes");
    // "0.20 0.18 0.12 1/80 11206": the load averages, running/existing threads, the last pid.
    const auto load = readFile("loadavg");
    if (!started || !load)
        return std::nullopt;
    const std::string_view text = *load;
    const auto slash = text.find('/');
    const auto blank = text.find(' ', slash);
    if (slash == std::string_view::npos || blank == std::string_view::npos)
        return std::nullopt;
    const auto threads = parseNumber<std::uint64_t>(text.substr(slash + 1));
    const auto lastPid = parseNumber<pid_t>(text.substr(blank + 1));
    if (!threads || !lastPid)
        return std::nullopt;
    return Counts{*started, *threads, *lastPid};
}

std::uint64_t tableMark()
{
    const auto now = counts();
    if (!now)
        return 0;
    // Only the low half of the started count: it comes round to the same value after 2^32 more starts.
    return now->started << 32 | (now->threads & 0xFFFF'FFFF);
}

std::optional<pid_t> pidMax()
{
    const auto text = readFile("sys/kernel/pid_max");
    return text ? parseNumber<pid_t>(*text) : std::nullopt;
}

bool showsOwnNamespace()
{
    char self[32];
    const ssize_t length = ::readlink("/proc/self", self, sizeof self);
    return length > 0 && std::string_view(self, static_cast<std::size_t>(length)) == std::to_string(::getpid());
}

namespace {

std::optional<ProcessTable::Info> infoOf(pid_t pid, const std::optional<Stat>& stat)
{
    if (!stat)
        return std::nullopt;
    auto parent = stat->number<pid_t>(1);
    auto flags = stat->number<unsigned>(6);
    auto start = stat->start();
    if (!parent || !flags || !start)
        return std::nullopt;
    // PF_KTHREAD
    constexpr unsigned kernelThread = 0x00200000;
    const std::string_view state = stat->field(0);
    return ProcessTable::Info{pid,
                              *parent,
                              *start,
                              stat->name(),
                              state == "T" || state == "t",
                              state == "Z" || state == "X",
                              (*flags & kernelThread) != 0};
}

} // namespace

std::optional<ProcessTable::Info> info(pid_t pid)
{
    return infoOf(pid, Stat::read(pid));
}

std::optional<ProcessTable::Info> infoFrom(pid_t pid, std::string record)
{
    return infoOf(pid, Stat::parse(std::move(record)));
}

std::optional<std::uint64_t> startTime(pid_t pid)
{
    if (auto stat = Stat::read(pid))
        return stat->start();
    return std::nullopt;
}

bool isSame(pid_t pid, std::uint64_t start)
{
    auto current = info(pid);
    return current && current->isSame(start);
}

std::optional<Times> timesFrom(std::string record)
{
    const auto stat = Stat::parse(std::move(record));
    if (!stat)
        return std::nullopt;
    auto user = stat->number<std::uint64_t>(11);
    auto system = stat->number<std::uint64_t>(12);
    auto start = stat->start();
    if (!user || !system || !start)
        return std::nullopt;
    // Where the program's code and the first stack lie, which exec() lays out anew (and, with the addresses
    // randomised, elsewhere each time), with the name it gives the process.
    std::size_t image = std::hash<std::string_view>{}(stat->nameView());
    for (const std::size_t field : {23, 24, 25})
        image = image * 1'000'003 ^ std::hash<std::string_view>{}(stat->field(field));
    return Times{*start, (*user + *system) * (1'000'000'000 / ticksPerSecond()), image};
}

namespace {

std::optional<std::string> link(pid_t pid, const char* name)
{
    if (pid < 1)
        return std::nullopt;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(procFile(processFile(pid, name)).c_str(), buffer, sizeof buffer);
    if (length < 1)
        return std::nullopt;
    return linkedPath(std::string_view(buffer, static_cast<std::size_t>(length)));
}

} // namespace

std::string linkedPath(std::string_view target)
{
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.remove_suffix(deleted.size());
    return Utf8::repaired(target);
}

std::optional<std::string> path(pid_t pid)
{
    return link(pid, "exe");
}

std::optional<std::string> workingDirectory(pid_t pid)
{
    return link(pid, "cwd");
}

std::vector<std::string> arguments(pid_t pid)
{
    if (pid < 1)
        return {};
    auto cmdline = Files::read(procFile(processFile(pid, "cmdline")));
    return cmdline ? splitArguments(*cmdline) : std::vector<std::string>{};
}

std::vector<std::string> splitArguments(std::string_view cmdline)
{
    std::vector<std::string> args;
    while (!cmdline.empty()) {
        auto end = cmdline.find('\0');
        args.push_back(Utf8::repaired(cmdline.substr(0, end)));
        cmdline.remove_prefix(end == std::string_view::npos ? cmdline.size() : end + 1);
    }
    return args;
}

Time bootTime()
{
    const auto& boot = bootSeconds();
    if (!boot || !std::in_range<std::int64_t>(*boot))
        return Time::min();
    return timeAt(std::chrono::seconds(static_cast<std::int64_t>(*boot))).value_or(Time::min());
}

const std::string& bootRecordUnkept()
{
    return countedBoot().unkept;
}

std::string keepBootRecord()
{
    const CountedBoot& boot = countedBoot();
    if (!boot.id || !boot.seconds)
        return boot.unkept;
    static BootRecord::Keeper keeper(BootRecord::file(), *boot.id, *boot.seconds);
    return keeper.keep();
}

namespace {

// The lines of /proc/locks about flocks of the file of this device and inode, in words. A line: its number, "->" for
// a waiter, the kind, ADVISORY, READ or WRITE, the pid, then the file as "<major>:<minor>:<inode>" with the device
// numbers in hexadecimal, at least two digits each.
std::vector<std::vector<std::string_view>> flockLines(const std::string& locks, dev_t device, ino_t inode)
{
    std::array<char, 64> file{};
    std::snprintf(file.data(), file.size(), "%02x:%02x:%ju", ::major(device), ::minor(device),
                  static_cast<std::uintmax_t>(inode));
    std::vector<std::vector<std::string_view>> found;
    for (std::string_view line : Text::lines(locks)) {
        auto words = Text::pieces(line, " ");
        if (std::find(words.begin(), words.end(), "FLOCK") != words.end()
            && std::find(words.begin(), words.end(), file.data()) != words.end())
            found.push_back(std::move(words));
    }
    return found;
}

} // namespace

bool flockHeld(dev_t device, ino_t inode)
{
    return !flockLines(readFile("locks").value_or(""), device, inode).empty();
}

bool flockHeldBy(dev_t device, ino_t inode, pid_t pid)
{
    const std::string locks = readFile("locks").value_or("");
    for (const auto& words : flockLines(locks, device, inode)) {
        const auto kind = std::find(words.begin(), words.end(), "FLOCK");
        // The pid follows the kind, ADVISORY and READ or WRITE.
        if (std::find(words.begin(), kind, "->") == kind && words.end() - kind > 3
            && parseNumber<pid_t>(kind[3]) == pid)
            return true;
    }
    return false;
}

} // namespace quorvello::ProcFs
