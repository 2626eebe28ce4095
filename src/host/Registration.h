#pragma once

namespace quorvello {

// A registration for the notifications of a host service: the notifications arrive while it lives, and none after
// it is destroyed.
class Registration {
public:
    Registration() = default;
    virtual ~Registration() = default;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
};

} // namespace quorvello
