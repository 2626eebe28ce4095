#pragma once

#include "core/Loop.h"
#include "host/MenuItem.h"
#include "host/Registration.h"
#include "host/RunningApps.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The Dock: the icons of the apps whose activation policy is regular, a click on a running app's icon (the app is
// asked to reopen) and the icon's menu (the app gives it; choosing an item runs it in the app).
class Dock {
public:
    // What the app answers the Dock with.
    struct Answers {
        // A click on the app's icon while it runs.
        std::function<void()> reopen;
        // The icon's menu, made afresh; nothing for none.
        std::function<std::optional<std::vector<MenuItem>>()> menu;
        // Runs the item of a fresh menu with that title (a submenu's items included): nothing when it ran, else why
        // not.
        std::function<std::optional<std::string>(const std::string& title)> choose;
    };

    virtual ~Dock() = default;

    // The Dock reaches this process's app through `answers`, on the loop's thread, while the registration lives;
    // nothing when it cannot be reached.
    virtual std::unique_ptr<Registration> serve(Loop& loop, Answers answers) = 0;
    // This process's app shows in the Dock with the regular policy and not with the others; false when that could not
    // be recorded.
    virtual bool setActivationPolicy(RunningApps::ActivationPolicy policy) = 0;
};

// The Dock of a role that never shows there (the command-line roles): nothing reaches it, no policy is recorded.
class NoDock final : public Dock {
public:
    std::unique_ptr<Registration> serve(Loop&, Answers) override { return nullptr; }
    bool setActivationPolicy(RunningApps::ActivationPolicy) override { return false; }
};

} // namespace quorvello
