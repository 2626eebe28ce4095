#include "host/BootRecord.h"

#include "core/Files.h"
#include "core/UniqueFd.h"
#include "host/StateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

namespace quorvello::BootRecord {

namespace {

namespace fs = std::filesystem;

// What a look at the record found.
struct Reading {
    bool present = false;
    // A regular file of this user's that nobody else may change: it may be used, and replaced.
    bool ours = false;
    // The boot time it gives, when it is of the boot asked about.
    std::optional<std::uint64_t> seconds;
};

// The boot time of a record's line, "<boot id> <seconds>\n", when it is of the boot `bootId`.
std::optional<std::uint64_t> secondsOf(std::string_view line, std::string_view bootId)
{
    if (!line.starts_with(bootId) || !line.substr(bootId.size()).starts_with(' ') || !line.ends_with('\n'))
        return std::nullopt;
    const std::string_view digits = line.substr(bootId.size() + 1, line.size() - bootId.size() - 2);
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return seconds;
}

Reading read(const fs::path& file, std::string_view bootId)
{
    Reading found;
    // A link in the record's place is not followed (ELOOP): someone else's.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    found.present = fd || errno != ENOENT;
    struct stat status{};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return found;
    found.ours = true;
    char line[128];
    if (const ssize_t length = ::read(fd.get(), line, sizeof line); length > 0)
        found.seconds = secondsOf(std::string_view(line, static_cast<std::size_t>(length)), bootId);
    return found;
}

// Puts the record in place whole, and only where there is none: written as a file without a name, which a kill at
// any moment leaves nowhere, then linked under the record's. False, errno EEXIST, when another process was first.
bool publish(const fs::path& file, std::string_view line)
{
    const UniqueFd fd(::open(file.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd || !Files::writeAll(fd.get(), line))
        return false;
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd.get());
    return ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The boot time a new record holds: the earlier record's, while it is of this boot, else the kernel's.
std::uint64_t firstSeconds(const fs::path& earlier, std::string_view bootId, std::uint64_t kernelSeconds)
{
    return read(earlier, bootId).seconds.value_or(kernelSeconds);
}

} // namespace

fs::path file()
{
    return StateFolder::path() / "boot";
}

fs::path earlierFile()
{
    return "/dev/shm/quorvello-boot-" + std::to_string(::geteuid());
}

std::uint64_t settle(const fs::path& file, const fs::path& earlier, std::string_view bootId,
                     std::uint64_t kernelSeconds)
{
    // A record that is not of this boot is replaced; one that another process put in place meanwhile is read.
    for (int look = 0; look < 2; ++look) {
        const Reading found = read(file, bootId);
        if (found.seconds)
            return *found.seconds;
        if (found.present && !found.ours)
            break;
        if (found.present)
            ::unlink(file.c_str());
        const std::uint64_t seconds = firstSeconds(earlier, bootId, kernelSeconds);
        if (publish(file, std::string(bootId) + ' ' + std::to_string(seconds) + '\n') || errno != EEXIST)
            return seconds;
    }
    return firstSeconds(earlier, bootId, kernelSeconds);
}

} // namespace quorvello::BootRecord
