#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>

namespace quorvello {

// Listens to the system's power notifications for as long as it lives: `onPoweredOn` runs on the loop's thread
// when the system has powered on after sleep. The system's notices that it may or will sleep are allowed at once:
// keeping the machine awake is the sleep switch's work, never a veto here.
class PowerEvents {
public:
    // Nothing when the registration cannot be made.
    static std::unique_ptr<PowerEvents> create(Loop& loop, std::function<void()> onPoweredOn);

private:
    explicit PowerEvents(std::unique_ptr<Registration> registration) : registration_(std::move(registration)) {}

    std::unique_ptr<Registration> registration_;
};

} // namespace quorvello
