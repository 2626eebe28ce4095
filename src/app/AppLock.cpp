/*
 * Lets one process at a time hold an exclusive file lock, kept while the returned descriptor stays
 * open; take() never waits.
 */
#include "app/AppLock.h"

#include "platform/StateFiles.h"

#include <fcntl.h>
#include <sys/file.h>

namespace quorvello::AppLock {

std::filesystem::path file()
{
    return StateFiles::file("app.lock");
}

UniqueFd take()
{
    UniqueFd fd(::open(file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
}

} // namespace quorvello::AppLock
