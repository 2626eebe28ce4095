#include "platform/ConfigWatcher.h"

#include "platform/Config.h"

#include <sys/stat.h>

#include <utility>

namespace quorvello {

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
    // The watch begins before the stamp it compares with.
    watch_.emplace(loop_, Config::file(), pollInterval, [this] { look(); });
    lastStamp_ = stamp();
}

std::optional<ConfigWatcher::Stamp> ConfigWatcher::stamp()
{
    struct stat status{};
    if (::stat(Config::file().c_str(), &status) != 0)
        return std::nullopt;
    return Stamp{status.st_mtim, status.st_size, status.st_ino};
}

void ConfigWatcher::look()
{
    auto current = stamp();
    if (current == lastStamp_)
        return;
    lastStamp_ = current;
    onChange_();
}

} // namespace quorvello
