#include "host/BootRecord.h"

#include "core/Clock.h"
#include "core/Files.h"
#include "core/UniqueFd.h"
#include "host/StateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>
#include <utility>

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
    struct stat status{};
};

std::string lineOf(std::string_view bootId, std::uint64_t seconds)
{
    return std::string(bootId) + ' ' + std::to_string(seconds) + '\n';
}

// The boot time of a record's line, "<boot id> <seconds>\n", when it is of the boot `bootId` and a time point holds
// it.
std::optional<std::uint64_t> secondsOf(std::string_view line, std::string_view bootId)
{
    if (!line.starts_with(bootId) || !line.substr(bootId.size()).starts_with(' ') || !line.ends_with('\n'))
        return std::nullopt;
    const std::string_view digits = line.substr(bootId.size() + 1, line.size() - bootId.size() - 2);
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || seconds < 0
        || !timeAt(std::chrono::seconds(seconds)))
        return std::nullopt;
    return static_cast<std::uint64_t>(seconds);
}

Reading read(const fs::path& file, std::string_view bootId)
{
    Reading found;
    // A link in the record's place is not followed (ELOOP), nor waited on a named pipe.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    found.present = fd || errno != ENOENT;
    if (!fd || ::fstat(fd.get(), &found.status) != 0 || !S_ISREG(found.status.st_mode)
        || found.status.st_uid != ::geteuid() || (found.status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return found;
    found.ours = true;
    char line[128];
    if (const ssize_t length = ::read(fd.get(), line, sizeof line); length > 0)
        found.seconds = secondsOf(std::string_view(line, static_cast<std::size_t>(length)), bootId);
    return found;
}

// Whether whatever stands at the record's name may be replaced: a file of this user's, or anything in a folder of
// this user's in which nobody else may make names, where only the user (or root) can have put it.
bool replaceable(const fs::path& file, const Reading& found)
{
    return !found.present || found.ours || Files::ownFolder(file.parent_path());
}

std::string unkept(const fs::path& file, std::string_view why)
{
    return file.string() + ": " + std::string(why);
}

// Removes whatever stands at the name, a folder with all it holds. False, errno telling why, when something stays.
bool clear(const fs::path& file)
{
    std::error_code error;
    fs::remove_all(file, error);
    errno = error.value();
    return !error;
}

// Puts the record in place whole, and only where there is none: written as a file without a name, which a kill at
// any moment leaves nowhere, then linked under the record's; where the file system refuses a file without a name, as
// a named one beside it, linked. False, errno EEXIST, when another process was first.
bool publish(const fs::path& file, std::string_view line)
{
    const UniqueFd fd(::open(file.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd)
        return Files::createNew(line, file, 0600);
    if (!Files::writeAll(fd.get(), line))
        return false;
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd.get());
    return ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Puts the record in place whole over whatever stands at its name. False, errno telling why, when it could not.
bool replace(const fs::path& file, std::string_view line)
{
    if (Files::replace(line, file, 0600, Files::Flush::toDisk))
        return true;
    // Only a folder takes no file's place.
    return errno == EISDIR && clear(file) && Files::replace(line, file, 0600, Files::Flush::toDisk);
}

// The boot time a new record holds: the earlier record's, while it is of this boot, else the kernel's.
std::uint64_t firstSeconds(const fs::path& earlier, std::string_view bootId, std::uint64_t kernelSeconds)
{
    return read(earlier, bootId).seconds.value_or(kernelSeconds);
}

Keeper::Identity identityOf(const struct stat& status)
{
    return {status.st_dev,  status.st_ino,  status.st_ctim.tv_sec, status.st_ctim.tv_nsec,
            status.st_size, status.st_mode, status.st_uid};
}

} // namespace

std::string unkept(const fs::path& file, int error)
{
    return unkept(file, std::generic_category().message(error));
}

fs::path file()
{
    return StateFolder::path() / "boot";
}

fs::path earlierFile()
{
    return "/dev/shm/quorvello-boot-" + std::to_string(::geteuid());
}

Settled settle(const fs::path& file, const fs::path& earlier, std::string_view bootId, std::uint64_t kernelSeconds)
{
    // A record that is not of this boot is replaced; one that another process put in place meanwhile is read.
    std::string why;
    for (int look = 0; look < 2; ++look) {
        const Reading found = read(file, bootId);
        if (found.seconds)
            return {*found.seconds, {}};
        if (!replaceable(file, found)) {
            why = unkept(file, "others may write in its folder");
            break;
        }
        if (found.present && !clear(file)) {
            why = unkept(file, errno);
            break;
        }
        const std::uint64_t seconds = firstSeconds(earlier, bootId, kernelSeconds);
        if (publish(file, lineOf(bootId, seconds)))
            return {seconds, {}};
        // A folder not there yet is made by the app, which keeps the record from then on.
        if (errno == ENOENT)
            return {seconds, {}};
        if (errno != EEXIST)
            return {seconds, unkept(file, errno)};
    }
    return {firstSeconds(earlier, bootId, kernelSeconds), why};
}

Keeper::Keeper(fs::path file, std::string_view bootId, std::uint64_t seconds)
    : file_(std::move(file)), bootId_(bootId), seconds_(seconds)
{
}

std::string Keeper::keep()
{
    struct stat status{};
    if (good_ && ::lstat(file_.c_str(), &status) == 0 && identityOf(status) == *good_)
        return {};
    good_.reset();
    const Reading found = read(file_, bootId_);
    if (found.seconds == seconds_) {
        good_ = identityOf(found.status);
        return {};
    }
    if (!replaceable(file_, found))
        return unkept(file_, "others may write in its folder");
    if (!replace(file_, lineOf(bootId_, seconds_)))
        return unkept(file_, errno);
    return {};
}

} // namespace quorvello::BootRecord
