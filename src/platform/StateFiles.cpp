#include "platform/StateFiles.h"

#include "core/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace quorvello::StateFiles {

Path home()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

namespace {

// How many LookOnly live now.
std::atomic<int> lookers = 0;

bool lookingOnly()
{
    return lookers.load() > 0;
}

// Creates each missing folder of `path`, from the top down, private to the user.
void createPrivately(const Path& path)
{
    Path partial;
    for (const auto& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

Path dir()
{
    static std::mutex mutex;
    static std::string createdFor;
    std::lock_guard lock(mutex);
    const std::string user = home().string();
    Path folder = Path(user) / "Library" / "Application Support" / "Quorvello";
    if (!lookingOnly() && user != createdFor) {
        createdFor = user;
        createPrivately(folder);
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
    if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT)
        createPrivately(path);
    return path;
}

LookOnly::LookOnly()
{
    ++lookers;
}

LookOnly::~LookOnly()
{
    --lookers;
}

bool writeDurably(std::string_view data, const Path& target, std::optional<mode_t> mode)
{
    return Files::replace(data, target, mode, Files::Flush::toDisk);
}

bool writeAtomically(std::string_view data, const Path& target, std::optional<mode_t> mode)
{
    return Files::replace(data, target, mode, Files::Flush::none);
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

void touch(const Path& target)
{
    if (::utimensat(AT_FDCWD, target.c_str(), nullptr, 0) == 0)
        return;
    if (errno == ENOENT)
        writeAtomically("", target);
}

std::optional<std::string> setAside(const Path& record, std::string_view text, Time now, std::optional<mode_t> mode)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string name =
        record.stem().string() + ".broken-" + std::to_string(seconds) + record.extension().string();
    const Path copy = record.parent_path() / name;
    struct stat status{};
    if (!mode)
        mode = ::stat(record.c_str(), &status) == 0 ? status.st_mode & 07777 : 0600;
    if (Files::createNew(text, copy, *mode) || Files::read(copy) == text)
        return name;
    return std::nullopt;
}

} // namespace quorvello::StateFiles
