#pragma once

#include "core/Json.h"

#include <optional>

namespace quorvello {

// The device's key bag, a private framework of the platform that may be missing.
class KeyBag {
public:
    virtual ~KeyBag() = default;

    // What the key bag's grace-period function returns, in the platform's keys ({"GracePeriod": <seconds>} on a
    // machine that has one); nothing when the framework or the function is missing, or when it returns nothing.
    virtual std::optional<Json> gracePeriodInfo() = 0;
};

} // namespace quorvello
