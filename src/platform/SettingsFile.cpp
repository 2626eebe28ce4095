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

using State = SettingsFile::State;

// The regular file of the user's that config.json links to; config.json itself when it is no link, or a link to
// anything else (another's file, no file), which a save then replaces.
std::filesystem::path targetOf(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error))
        return file;
    const auto linked = std::filesystem::canonical(file, error);
    struct stat status{};
    if (error || ::stat(linked.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return file;
    return linked;
}

SettingsFile unread(SettingsFile file, int error)
{
    if (error == ENOENT || error == ENOTDIR) {
        file.state = State::missing;
    } else if (error == EISDIR || error == EINVAL) {
        file.state = State::notAFile;
        // A folder is told as the save has always told it.
        file.reason = error == EISDIR ? std::generic_category().message(EISDIR)
                                      : "your config.json isn't a regular file";
    } else {
        file.state = State::unreadable;
        file.error = std::generic_category().message(error);
        file.reason = "your config.json can't be read (" + file.error + ")";
    }
    return file;
}

} // namespace

SettingsFile SettingsFile::look(Time now)
{
    SettingsFile file;
    file.target = targetOf(Config::file());
    struct stat status{};
    if (::stat(file.target.c_str(), &status) != 0)
        return unread(std::move(file), errno);
    if (S_ISDIR(status.st_mode))
        return unread(std::move(file), EISDIR);
    auto text = StateFiles::read(file.target);
    if (!text)
        return unread(std::move(file), errno);
    file.text = std::move(*text);
    if (auto object = JsonText::parse(file.text); object && object->is_object()) {
        file.state = State::read;
        file.object = std::move(*object);
        return file;
    }
    // Looked at after the read, so that a write that came during it counts.
    const auto modified = Files::modified(file.target);
    const bool moving = modified && *modified > now - settling && *modified < now + settling;
    file.state = moving ? State::beingWritten : State::broken;
    return file;
}

} // namespace quorvello
