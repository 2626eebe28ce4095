#include "core/Files.h"

#include "core/UniqueFd.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace quorvello::Files {

namespace {

Path temporaryFor(const Path& target)
{
    Path temporary = target;
    temporary += ".tmp" + std::to_string(::getpid());
    return temporary;
}

// Creates the temporary file, exclusively: one that a process of the same pid left behind is removed first.
UniqueFd createTemporary(const Path& temporary, mode_t mode)
{
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
        fd = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    return fd;
}

// Writes `data` to a new temporary file with `mode`, set exactly (whatever the umask) when `setMode`; false when
// any step fails, leaving the file for the caller to remove.
bool writeTemporary(const Path& temporary, std::string_view data, mode_t mode, bool setMode, Flush flush)
{
    UniqueFd fd = createTemporary(temporary, mode);
    if (!fd)
        return false;
    bool ok = (!setMode || ::fchmod(fd.get(), mode) == 0) && writeAll(fd.get(), data)
        && (flush == Flush::none || ::fsync(fd.get()) == 0);
    return ::close(fd.release()) == 0 && ok;
}

// Renames the written temporary file over the target when `ok`; otherwise, or when the rename fails, removes it.
// Keeps errno.
bool moveInPlace(bool ok, const Path& temporary, const Path& target)
{
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

// The umask of this process, read without changing it; nothing when it cannot be read.
std::optional<mode_t> currentUmask()
{
    const auto status = read("/proc/self/status");
    const std::string_view key = "\nUmask:\t";
    const auto at = status ? status->find(key) : std::string::npos;
    if (at == std::string::npos)
        return std::nullopt;
    return static_cast<mode_t>(std::strtoul(status->c_str() + at + key.size(), nullptr, 8));
}

// Everything up to the end of the file, unless it is more than `limit` bytes (EFBIG).
std::optional<std::string> readAll(int fd, std::size_t limit)
{
    std::string content;
    char buffer[65536];
    for (;;) {
        const std::size_t room = limit - content.size();
        ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
        if (got == 0)
            return content;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        if (got > 0)
            content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

bool exchange(const Path& one, const Path& other)
{
    return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
}

// What stands at `path`, for replaceSeeing(): nothing when no file is there or a link is, else its content, read as a
// regular file of at most `limit` bytes. False, errno telling why, when it cannot be read.
bool contentAt(const Path& path, std::size_t limit, std::optional<std::string>& content)
{
    content.reset();
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    if (S_ISLNK(status.st_mode))
        return true;
    content = readRegular(path, limit);
    return content.has_value();
}

// A write that failed at `file`, its temporary file removed.
WriteResult failedAt(const Path& file, const Path& temporary)
{
    const int error = errno;
    ::unlink(temporary.c_str());
    return {error, file};
}

} // namespace

bool createFolders(const Path& path, mode_t mode)
{
    Path partial;
    for (const auto& component : path) {
        partial /= component;
        // Made narrower by the umask first, never wider: then set exactly.
        if (::mkdir(partial.c_str(), mode) == 0 ? ::chmod(partial.c_str(), mode) != 0 : errno != EEXIST)
            return false;
    }
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    errno = S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(status.st_mode);
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

Path home()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

bool replace(std::string_view data, const Path& target, std::optional<mode_t> mode, Flush flush,
             const std::function<bool()>& proceed)
{
    const Path temporary = temporaryFor(target);
    bool ok = writeTemporary(temporary, data, mode.value_or(0666), mode.has_value(), flush);
    if (ok && proceed && !proceed()) {
        errno = ECANCELED;
        ok = false;
    }
    return moveInPlace(ok, temporary, target);
}

WriteResult replaceSeeing(std::string_view data, const Path& target, mode_t mode, std::size_t limit,
                          const std::function<bool()>& proceed,
                          const std::function<bool(const std::optional<std::string>& replaced)>& keep)
{
    struct stat status{};
    const bool present = ::lstat(target.c_str(), &status) == 0;
    if (present && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return {S_ISDIR(status.st_mode) ? EISDIR : EINVAL, target};
    const Path temporary = temporaryFor(target);
    if (!writeTemporary(temporary, data, mode, true, Flush::toDisk))
        return failedAt(temporary, temporary);
    if (!proceed()) {
        errno = EAGAIN;
        return failedAt(target, temporary);
    }
    std::optional<std::string> replaced;
    if (present && exchange(temporary, target)) {
        // The temporary name holds what was in place now.
        const bool read = contentAt(temporary, limit, replaced);
        if (read && keep(replaced)) {
            ::unlink(temporary.c_str());
            return {};
        }
        const int error = read ? EAGAIN : errno;
        if (exchange(temporary, target))
            ::unlink(temporary.c_str());
        else
            ::rename(temporary.c_str(), target.c_str());
        return {error, target};
    }
    // No file there, or the names could not be exchanged.
    if (!contentAt(target, limit, replaced))
        return failedAt(target, temporary);
    if (!keep(replaced)) {
        errno = EAGAIN;
        return failedAt(target, temporary);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return failedAt(target, temporary);
    return {};
}

bool ownFolder(const Path& folder)
{
    struct stat status{};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Rewriter::Rewriter(Path target, mode_t mode)
    : target_(std::move(target)), temporary_(temporaryFor(target_)), mode_(mode)
{
    const auto umask = currentUmask();
    setsMode_ = !umask || (*umask & mode) != 0;
}

Rewriter::~Rewriter()
{
    ::unlink(temporary_.c_str());
}

bool Rewriter::fillTemporary(std::string_view data)
{
    UniqueFd fd;
    if (temporaryLength_) {
        fd = UniqueFd(::open(temporary_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        // What the last exchange brought here is no longer this rewriter's file (another put a folder in the
        // target's place, say): it goes back to where it was.
        if (!fd && errno != ENOENT) {
            const int error = errno;
            exchange(temporary_, target_);
            targetLength_.reset();
            errno = error;
            return false;
        }
    }
    const bool created = !fd;
    if (created) {
        temporaryLength_.reset();
        fd = createTemporary(temporary_, mode_);
        if (!fd)
            return false;
    }
    // Written over what is there, never truncated to nothing first: a file emptied and written again is flushed to
    // disk at its close by some file systems. Only a longer content left before is cut to the new length.
    const bool ok = (!created || !setsMode_ || ::fchmod(fd.get(), mode_) == 0) && writeAll(fd.get(), data)
        && (created || temporaryLength_ <= data.size() || ::ftruncate(fd.get(), static_cast<off_t>(data.size())) == 0);
    return ::close(fd.release()) == 0 && ok;
}

bool Rewriter::fail()
{
    const int error = errno;
    ::unlink(temporary_.c_str());
    temporaryLength_.reset();
    targetLength_.reset();
    errno = error;
    return false;
}

bool Rewriter::replace(std::string_view data)
{
    if (!fillTemporary(data))
        return fail();
    // Names are exchanged only with the file this rewriter put in place, never with what another put there.
    if (targetLength_) {
        if (exchange(temporary_, target_)) {
            temporaryLength_ = std::exchange(targetLength_, data.size());
            return true;
        }
        // The target went, or the names cannot be exchanged here: renamed as a new one is.
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail();
    temporaryLength_.reset();
    targetLength_ = data.size();
    return true;
}

void removeAbandonedTemporaries(const Path& folder, std::string_view of)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::size_t mark = name.rfind(".tmp");
        if (mark == std::string::npos || mark == 0 || (!of.empty() && std::string_view(name).substr(0, mark) != of))
            continue;
        const std::string digits = name.substr(mark + 4);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(digits));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH && !entry->is_directory(error))
            ::unlink(entry->path().c_str());
    }
}

bool createNew(std::string_view data, const Path& target, mode_t mode)
{
    const Path temporary = temporaryFor(target);
    // link(2) never replaces an existing name.
    const bool ok = writeTemporary(temporary, data, mode, true, Flush::toDisk)
        && ::link(temporary.c_str(), target.c_str()) == 0;
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return ok;
}

std::optional<std::string> read(const Path& source)
{
    UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return readAll(fd.get(), std::string::npos);
}

std::optional<std::string> readRegular(const Path& source, std::size_t limit)
{
    // Looked at before opening too: opening some devices does something by itself.
    struct stat status{};
    if (::stat(source.c_str(), &status) != 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    UniqueFd fd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    // The file opened may not be the one looked at.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (static_cast<std::size_t>(status.st_size) > limit) {
        errno = EFBIG;
        return std::nullopt;
    }
    return readAll(fd.get(), limit);
}

std::optional<Time> modified(const Path& source)
{
    struct stat status{};
    if (::stat(source.c_str(), &status) != 0)
        return std::nullopt;
    return timeAt(std::chrono::seconds(status.st_mtim.tv_sec), std::chrono::nanoseconds(status.st_mtim.tv_nsec));
}

} // namespace quorvello::Files
