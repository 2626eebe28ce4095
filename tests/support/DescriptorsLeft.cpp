/*
 * Lowers the process's soft descriptor limit while an object lives, so that opening files soon
 * fails.
 */
#include "support/DescriptorsLeft.h"

#include <unistd.h>

#include <algorithm>

namespace quorvello::testing {

SoftDescriptorLimit::SoftDescriptorLimit(rlim_t limit)
{
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(limit, saved_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
}

SoftDescriptorLimit::~SoftDescriptorLimit()
{
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}

// With descriptors 0 to 6 open and a count of 2, the limit becomes 9: just 7 and 8 can still be
// opened.
DescriptorsLeft::DescriptorsLeft(int count) : SoftDescriptorLimit(static_cast<rlim_t>(lowestFreeDescriptor() + count)) {}

int lowestFreeDescriptor()
{
    // The lowest free descriptor is the next one given.
    const int lowest = ::dup(0);
    ::close(lowest);
    return lowest;
}

} // namespace quorvello::testing
