/*
 * Finds the executable's path by looking up this process's own ID.
 */
#include "host/linux/LinuxServices.h"

#include "platform/Procs.h"

#include <unistd.h>

namespace quorvello {

std::optional<std::string> LinuxMainBundle::executablePath()
{
    return Procs::path(::getpid());
}

} // namespace quorvello
