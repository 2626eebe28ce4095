#include "support/DescriptorsLeft.h"

#include <unistd.h>

namespace quorvello::testing {

DescriptorsLeft::DescriptorsLeft(int count)
{
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // The lowest free descriptor is the next one given: a limit there refuses it.
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest + count);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
}

DescriptorsLeft::~DescriptorsLeft()
{
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}

} // namespace quorvello::testing
