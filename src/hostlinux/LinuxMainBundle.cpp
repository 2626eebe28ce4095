/*
 * Finds the program's own executable by looking up its process id through ProcFs.
 */
#include "hostlinux/LinuxServices.h"

#include "host/ProcFs.h"

#include <unistd.h>

namespace quorvello {

std::optional<std::string> LinuxMainBundle::executablePath()
{
    return ProcFs::path(::getpid());
}

} // namespace quorvello
