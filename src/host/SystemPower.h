#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>

namespace quorvello {

// The system going to sleep and waking up, as the workspace and the power manager announce it.
class SystemPower {
public:
    virtual ~SystemPower() = default;

    // The workspace's notices: `willSleep` runs on the loop's thread when the system is about to sleep, `didWake`
    // when it has woken. Nothing when they cannot be had.
    virtual std::unique_ptr<Registration> watchWorkspace(Loop& loop, std::function<void()> willSleep,
                                                         std::function<void()> didWake) = 0;
    // The power manager's system power notifications: `onPoweredOn` runs on the loop's thread when the system has
    // powered on after sleep. The notices that the system may sleep or will sleep are allowed at once, never
    // vetoed or delayed. Nothing when the registration cannot be made.
    virtual std::unique_ptr<Registration> registerForSystemPower(Loop& loop, std::function<void()> onPoweredOn) = 0;
};

} // namespace quorvello
