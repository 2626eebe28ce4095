#pragma once

#include <sys/resource.h>

namespace quorvello::testing {

// While it lives, the process's soft limit of descriptors is `limit` (the hard one at most), and put back at the end.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t limit);
    ~SoftDescriptorLimit();
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

// While it lives, the process can open only `count` descriptors more, as when it has used up its limit: the limit is
// lowered to the lowest free descriptor plus `count`, and put back at the end.
class DescriptorsLeft : public SoftDescriptorLimit {
public:
    explicit DescriptorsLeft(int count);
};

// The descriptor the process opens next.
int lowestFreeDescriptor();

} // namespace quorvello::testing
