#include "platform/AppLock.h"

#include "host/ProcFs.h"
#include "platform/StateFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace quorvello::AppLock {

std::filesystem::path file()
{
    return StateFiles::file("app.lock");
}

namespace {

int openLockFile()
{
    return ::open(file().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// The lock file, when it is a regular file.
std::optional<struct stat> lockFile()
{
    struct stat status{};
    if (::lstat(file().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status;
}

} // namespace

UniqueFd take()
{
    // Never through a link planted in its place, which could create or lock a file anywhere: the link goes.
    UniqueFd fd(openLockFile());
    if (!fd && errno == ELOOP) {
        StateFiles::remove(file());
        fd.reset(openLockFile());
    }
    if (!fd || ::fchmod(fd.get(), 0600) != 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

bool held()
{
    const auto status = lockFile();
    return status && ProcFs::flockHeld(status->st_dev, status->st_ino);
}

bool heldBy(pid_t pid)
{
    const auto status = lockFile();
    return status && ProcFs::flockHeldBy(status->st_dev, status->st_ino, pid);
}

} // namespace quorvello::AppLock
