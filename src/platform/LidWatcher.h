#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>

namespace quorvello {

// Listens to the power manager's root domain, whose notifications tell among other things that the lid opened or
// closed: `onChange` runs on the loop's thread for every notification, and deciding whether the lid changed is the
// caller's work (`Registry::lidClosed`). None arrives after the watcher is destroyed.
class LidWatcher {
public:
    // Nothing when the registration cannot be made.
    static std::unique_ptr<LidWatcher> create(Loop& loop, std::function<void()> onChange);

private:
    explicit LidWatcher(std::unique_ptr<Registration> registration) : registration_(std::move(registration)) {}

    std::unique_ptr<Registration> registration_;
};

} // namespace quorvello
