#pragma once

#include <sys/resource.h>

namespace quorvello::testing {

// While it lives, the process can open only `count` descriptors more, as when it has used up its limit: the limit is
// lowered to the lowest free descriptor plus `count`, and put back at the end.
class DescriptorsLeft {
public:
    explicit DescriptorsLeft(int count);
    ~DescriptorsLeft();
    DescriptorsLeft(const DescriptorsLeft&) = delete;
    DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;

private:
    rlimit saved_{};
};

} // namespace quorvello::testing
