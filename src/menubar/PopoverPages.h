#pragma once

#include "core/Loop.h"
#include "menubar/AppServices.h"
#include "menubar/UIState.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quorvello {

// What the first-run view is given by the panel.
struct FirstRunCallbacks {
    // Shows the settings page on its Phone topic.
    std::function<void()> openPhoneSettings;
    // Onboarding is finished: the panel shows its tabs from now on, while the setup stays ready.
    std::function<void()> done;
};

// What the settings page is given by the popover.
struct SettingsActions {
    // Leaves the settings page for the panel.
    std::function<void()> back;
    // Quits the app.
    std::function<void()> quit;
};

// The views of the popover that live above the menu bar's layer, in src/settings: the app hands their makers to
// the status controller, which passes them down to where they show. A maker left empty shows nothing.
struct PopoverPages {
    std::function<std::unique_ptr<QWidget>(AppServices&, UIState&, Loop&, FirstRunCallbacks)> firstRun;
    // Made each time the settings page opens, and gone when it has closed: what it holds lasts as long.
    std::function<std::unique_ptr<QWidget>(AppServices&, UIState&, Loop&, SettingsActions)> settings;
};

} // namespace quorvello
