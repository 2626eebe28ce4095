/*
 * Reads, replaces, deletes and backs up files owned by other programs. Replacing and deleting
 * first follow symbolic links to the final file, so the link itself survives. The conditional
 * forms read the file again and let the caller's predicate decide; for a replacement that happens
 * inside Files::replace, through the `proceed` callback.
 */
#include "agents/ForeignFile.h"

#include "core/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorvello::ForeignFile {

namespace {

// The file that a chain of symbolic links ends in (the file itself when it is no link), existing or not.
Path finalTarget(const Path& file)
{
    Path target = file;
    // The bound ends a cycle of links, which would otherwise loop forever, with ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error))
            return target;
        const Path next = std::filesystem::read_symlink(target);
        // A relative link counts from its own folder, not the working directory: a/b linking to
        // ../c becomes a/../c.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    throw std::system_error(ELOOP, std::generic_category(), "Couldn't write " + file.string());
}

// The file's permission bits (of the file a link leads to); 0600 when it cannot be examined.
mode_t modeOf(const Path& file)
{
    struct stat status {};
    // The mask drops the file type bits: 0100644 becomes 0644.
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0600;
}

void write(const Path& file, std::string_view data, const std::function<bool()>& proceed)
{
    const Path target = finalTarget(file);
    // A folder made for the file (~/.claude, ~/.codex) is the person's alone.
    if (target.has_parent_path() && !Files::createFolders(target.parent_path()))
        throw std::system_error(errno, std::generic_category(), "Couldn't make " + target.parent_path().string());
    if (!Files::replace(data, target, modeOf(target), Files::Flush::toDisk, proceed))
        throw std::system_error(errno, std::generic_category(), "Couldn't write " + file.string());
}

} // namespace

Content read(const Path& file)
{
    if (auto bytes = Files::read(file))
        return {Content::State::read, std::move(*bytes)};
    struct stat status {};
    // Only these two errors prove absence. Another one, such as a denied folder, must report
    // unreadable, or a caller would take an existing file for a missing one.
    const bool exists = ::stat(file.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
    return {exists ? Content::State::unreadable : Content::State::missing, {}};
}

void replace(const Path& file, std::string_view data)
{
    write(file, data, {});
}

bool replaceIf(const Path& file, std::string_view data, const std::function<bool(const Content& now)>& stillSo)
{
    try {
        write(file, data, [&] { return stillSo(read(file)); });
        return true;
    } catch (const std::system_error& error) {
        // A refusal by `stillSo` is told apart from real failures by this code alone, which write
        // takes from the errno that Files::replace leaves.
        if (error.code() == std::errc::operation_canceled)
            return false;
        throw;
    }
}

bool removeIf(const Path& file, const std::function<bool(const Content& now)>& stillSo)
{
    // Resolved first because unlink on a link would remove the link, not the file behind it.
    const Path target = finalTarget(file);
    if (!stillSo(read(file)))
        return false;
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "Couldn't delete " + file.string());
    return true;
}

Path backupOf(const Path& file)
{
    Path backup = file;
    backup += ".quorvello-backup";
    return backup;
}

bool keepBackup(const Path& file, std::string_view bytes)
{
    // The copy sits beside `file` as named, even when that is a link, but takes the mode of the
    // file the link leads to.
    return Files::replace(bytes, backupOf(file), modeOf(file), Files::Flush::toDisk);
}

} // namespace quorvello::ForeignFile
