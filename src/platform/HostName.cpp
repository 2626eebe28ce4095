/*
 * Gives the host name as repaired UTF-8.
 */
#include "platform/HostName.h"

#include "core/Utf8.h"

#include <unistd.h>

#include <climits>

namespace quorvello::HostName {

std::string localized()
{
    // The zeroed byte beyond the length passed below keeps a full-length name terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, HOST_NAME_MAX) != 0 || name[0] == '\0')
        return "Mac";
    return Utf8::repaired(name);
}

} // namespace quorvello::HostName
