/*
 * Raises the soft limit on open descriptors and divides the numbers below it between the process's
 * own work and descriptors held only to save work.
 */
#include "host/DescriptorLimit.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

namespace quorvello::DescriptorLimit {

std::size_t raise()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, raisedTo);
    if (limit.rlim_cur < wanted) {
        const rlimit raised{wanted, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t soft()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t spare()
{
    const std::size_t limit = soft();
    // At a limit of 1,024 the own share is 256 and 768 are spare; at 256 it is 128, and at 128 or
    // below nothing is spare.
    const std::size_t own = std::max(limit / 4, reserve);
    return limit > own ? limit - own : 0;
}

UniqueFd aboveReserve(UniqueFd fd)
{
    if (!fd || fd.get() >= static_cast<int>(reserve))
        return fd;
    // The duplicate is made while `fd` still holds the original, so the open file outlives the
    // closing of the low number.
    return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, static_cast<int>(reserve)));
}

} // namespace quorvello::DescriptorLimit
