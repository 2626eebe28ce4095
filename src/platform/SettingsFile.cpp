/*
 * Works out where the settings really stand and takes one snapshot of what is there. linked()
 * decides whether a link at config.json may be followed and resolves its name, location() accepts
 * that name only where it leads to a regular file of the user's, and look() reads the place so
 * chosen. Whatever stops look() from getting a text goes through unread(), which sorts it into a
 * state.
 */
#include "platform/SettingsFile.h"

#include "core/Files.h"
#include "platform/Config.h"
#include "platform/StateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvello {

namespace {

namespace fs = std::filesystem;
using State = SettingsFile::State;

SettingsFile::Stamp stampOf(const struct stat& status)
{
    return {status.st_mtim, status.st_size, status.st_ino};
}

// Sorts an error number into a state and keeps the target and stamp already in `file`. The number
// need not come from a failed call: look() passes ENOENT for a link and EISDIR for a folder.
SettingsFile unread(SettingsFile file, int error)
{
    if (error == ENOENT || error == ENOTDIR) {
        file.state = State::missing;
    } else if (error == EISDIR || error == EINVAL) {
        file.state = State::notAFile;
        file.reason = error == EISDIR ? file.target.string() + ": " + std::generic_category().message(EISDIR)
                                      : "your config.json isn't a regular file";
    } else {
        file.state = State::unreadable;
        file.error = std::generic_category().message(error);
        file.reason = "your config.json can't be read (" + file.error + ")";
    }
    return file;
}

} // namespace

// Compared field by field, since timespec is a plain C struct without an equality operator.
bool SettingsFile::Stamp::operator==(const Stamp& other) const
{
    return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && size == other.size && inode == other.inode;
}

fs::path SettingsFile::linked()
{
    const fs::path file = Config::file();
    struct stat status{};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || status.st_uid != ::geteuid()
        || !Files::ownFolder(file.parent_path()))
        return file;
    std::error_code error;
    const fs::path named = fs::read_symlink(file, error);
    if (error)
        return file;
    // A relative name counts from the link's folder: in /a/b, ../c/f gives /a/c/f. An absolute
    // name replaces that folder in the join. The weak form allows the end of the path to be
    // missing.
    auto linked = fs::weakly_canonical(file.parent_path() / named, error);
    return error ? file : linked;
}

fs::path SettingsFile::location()
{
    const fs::path file = Config::file();
    const fs::path named = linked();
    struct stat status{};
    if (named == file || ::stat(named.c_str(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::geteuid())
        return file;
    return named;
}

std::optional<SettingsFile::Stamp> SettingsFile::stamp(const fs::path& location)
{
    struct stat status{};
    if (::lstat(location.c_str(), &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

void SettingsFile::removeAbandonedTemporaries()
{
    if (const fs::path linked = location(); linked != Config::file())
        Files::removeAbandonedTemporaries(linked.parent_path(), linked.filename().string());
}

SettingsFile SettingsFile::holding(std::string text, fs::path target, mode_t mode)
{
    SettingsFile file;
    file.state = State::read;
    // The text must parse, as the result is taken without a check. It is parsed before the next
    // line moves it away. `seen` stays unset.
    file.object = *JsonText::parse(text);
    file.text = std::move(text);
    file.target = std::move(target);
    file.mode = mode;
    return file;
}

SettingsFile SettingsFile::look()
{
    SettingsFile file;
    file.target = location();
    struct stat status{};
    if (::lstat(file.target.c_str(), &status) != 0)
        return unread(std::move(file), errno);
    // Stamped before the read, so that a write landing in between leaves a stamp unlike the
    // file's, not one that matches a content never read.
    file.seen = stampOf(status);
    // A link that is not followed is no file of the user's.
    if (S_ISLNK(status.st_mode))
        return unread(std::move(file), ENOENT);
    if (S_ISDIR(status.st_mode))
        return unread(std::move(file), EISDIR);
    // A linked file keeps its own permission bits, the mask dropping the file type and the set-id
    // bits. config.json itself gets 0600 whatever it has on disk.
    if (file.target != Config::file())
        file.mode = status.st_mode & 0777;
    auto text = StateFiles::read(file.target);
    if (!text)
        return unread(std::move(file), errno);
    file.text = std::move(*text);
    if (auto object = JsonText::parse(file.text); object && object->is_object()) {
        file.state = State::read;
        file.object = std::move(*object);
        return file;
    }
    // The text is kept although it holds no object: SettingsStore compares it from look to look to
    // tell whether it has stood still.
    file.state = State::beingWritten;
    return file;
}

} // namespace quorvello
