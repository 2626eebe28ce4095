/*
 * Finds and prepares the user's state folder and carries out the reads, writes, markers and
 * clean-up for the records in it. Paths come from dir(), which creates the folder on first use
 * unless a LookOnly is alive; the file operations then work on whatever path they are given.
 * Writes go through the replacing functions of Files, differing in flush and checks. The looker
 * count and the folder last prepared are shared by the whole process.
 */
#include "platform/StateFiles.h"

#include "core/Files.h"
#include "host/Host.h"
#include "host/StateFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>

namespace quorvello::StateFiles {

namespace {

constexpr mode_t privateFolder = 0700;
constexpr mode_t privateFile = 0600;

// How many LookOnly live now.
std::atomic<int> lookers = 0;

bool lookingOnly()
{
    return lookers.load() > 0;
}

// "<stem>.broken-<Unix seconds of now><extension>" for a record kept aside.
std::string brokenName(const Path& record, Time now)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // A name without an extension works too: "hold" becomes "hold.broken-1740830400".
    return record.stem().string() + ".broken-" + std::to_string(seconds) + record.extension().string();
}

// A real folder of this user with another mode becomes private. A link is left as it is.
void makePrivate(const Path& path)
{
    struct stat status{};
    // The mask strips the file type bits: a folder of mode 0755 is changed, one of 0700 is left
    // alone. lstat() keeps a link from passing as the folder it names.
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 07777) != privateFolder)
        ::chmod(path.c_str(), privateFolder);
}

} // namespace

Path dir()
{
    static std::mutex mutex;
    static Path createdFor;
    std::lock_guard lock(mutex);
    Path folder = StateFolder::path();
    if (!lookingOnly() && folder != createdFor) {
        // Noted before the attempt, so a failed creation is not tried again until the path
        // changes. While a LookOnly lives nothing is noted, and the first use afterwards still
        // prepares the folder.
        createdFor = folder;
        Files::createFolders(folder, privateFolder);
        makePrivate(folder);
    }
    return folder;
}

Path file(std::string_view name)
{
    return dir() / name;
}

Path folder(std::string_view name)
{
    Path path = dir() / name;
    if (lookingOnly())
        return path;
    struct stat status{};
    // lstat() sees a link itself, so even a link to a folder is removed and replaced by a real
    // one.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        StateFiles::remove(path);
        Files::createFolders(path, privateFolder);
    } else {
        makePrivate(path);
    }
    return path;
}

LookOnly::LookOnly()
{
    // A count rather than a flag, so that several may overlap; folders are created again once the
    // last is gone.
    ++lookers;
}

LookOnly::~LookOnly()
{
    --lookers;
}

std::optional<std::string> read(const Path& source)
{
    return Files::readRegular(source, largestFile);
}

bool writeDurably(std::string_view data, const Path& target, std::optional<mode_t> mode)
{
    return Files::replace(data, target, mode.value_or(privateFile), Files::Flush::toDisk);
}

Files::WriteResult writeDurably(std::string_view data, const Path& target, mode_t mode,
                                const std::function<bool()>& proceed,
                                const std::function<bool(const std::optional<std::string>& replaced)>& keep)
{
    return Files::replaceSeeing(data, target, mode, largestFile, proceed, keep);
}

bool writeAtomically(std::string_view data, const Path& target, std::optional<mode_t> mode)
{
    return Files::replace(data, target, mode.value_or(privateFile), Files::Flush::none);
}

bool exists(const Path& target)
{
    std::error_code ignored;
    return std::filesystem::exists(target, ignored);
}

void remove(const Path& target)
{
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
}

bool touch(const Path& target)
{
    struct stat status{};
    // Only the times change here, so an existing marker is not rewritten. A link or missing file
    // falls through to the write, which puts an empty file in its place.
    if (::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return ::utimensat(AT_FDCWD, target.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
    return writeAtomically("", target);
}

void removeAbandonedTemporaries()
{
    Files::removeAbandonedTemporaries(dir());
    std::error_code error;
    // Goes one level down and skips links, so nothing outside the state folder is cleaned through
    // one.
    for (std::filesystem::directory_iterator entry(dir(), error), end; !error && entry != end; entry.increment(error))
        if (entry->is_directory(error) && !entry->is_symlink(error))
            Files::removeAbandonedTemporaries(entry->path());
}

std::optional<std::string> setAside(const Path& record, std::string_view text, Time now, std::optional<mode_t> mode)
{
    const std::string name = brokenName(record, now);
    const Path copy = record.parent_path() / name;
    struct stat status{};
    // If the record's own mode cannot be read, the copy gets 0600.
    if (!mode)
        mode = ::stat(record.c_str(), &status) == 0 ? status.st_mode & 07777 : 0600;
    if (Files::createNew(text, copy, *mode) || read(copy) == text)
        return name;
    return std::nullopt;
}

std::optional<std::string> moveAside(const Path& record, Time now)
{
    const std::string name = brokenName(record, now);
    // RENAME_NOREPLACE makes the test for an existing file and the move a single step, so no other
    // process can slip a file in between.
    if (::renameat2(AT_FDCWD, record.c_str(), AT_FDCWD, (record.parent_path() / name).c_str(), RENAME_NOREPLACE) != 0)
        return std::nullopt;
    return name;
}

} // namespace quorvello::StateFiles
