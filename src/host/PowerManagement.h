#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace quorvello {

// The power manager's root domain: the registry service "IOPMrootDomain".
class PowerManagement {
public:
    virtual ~PowerManagement() = default;

    // One property of the root domain, or nothing when the service or the property is missing.
    virtual std::optional<Json> rootDomain(std::string_view key) = 0;
    // Registers for the root domain's general-interest notifications: `onMessage` runs on the loop's thread for
    // each one. Nothing when the registration cannot be made.
    virtual std::unique_ptr<Registration> watchRootDomain(Loop& loop, std::function<void()> onMessage) = 0;

    // The root domain has a clamshell state ("AppleClamshellState"): the machine has a lid. Read on first use and
    // kept for this service's life, as a lid does not come or go while the machine runs; safe from any thread.
    bool hasClamshell();

private:
    std::once_flag clamshellRead_;
    bool hasClamshell_ = false;
};

} // namespace quorvello
