#include "platform/ConfigWatcher.h"

#include "platform/Config.h"
#include "platform/StateFiles.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace quorvello {

namespace {

// Writes in place, creations, deletions and renames in the folder, and the folder itself going away.
constexpr std::uint32_t folderChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE
    | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

bool ConfigWatcher::Stamp::operator==(const Stamp& other) const
{
    return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && size == other.size && inode == other.inode;
}

ConfigWatcher::ConfigWatcher(Loop& loop, std::function<void()> onChange)
    : loop_(loop), onChange_(std::move(onChange))
{
}

void ConfigWatcher::start()
{
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify || ::inotify_add_watch(inotify.get(), StateFiles::dir().c_str(), folderChanges) < 0)
        return;
    inotify_ = std::move(inotify);
    lastStamp_ = stamp();
    watch_ = loop_.watch(inotify_.get(), [this] { onReadable(); });
}

std::optional<ConfigWatcher::Stamp> ConfigWatcher::stamp()
{
    struct stat status{};
    if (::stat(Config::file().c_str(), &status) != 0)
        return std::nullopt;
    return Stamp{status.st_mtim, status.st_size, status.st_ino};
}

void ConfigWatcher::onReadable()
{
    // Every queued event at once: the stamp is compared once per batch.
    alignas(inotify_event) char buffer[4096];
    while (::read(inotify_.get(), buffer, sizeof buffer) > 0) {
    }
    auto current = stamp();
    if (current == lastStamp_)
        return;
    lastStamp_ = current;
    onChange_();
}

} // namespace quorvello
