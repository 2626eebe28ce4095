#pragma once

#include <functional>

namespace quorvello {

// What the panel asks of the status controller.
struct PanelActions {
    // Shows the settings page in the popover.
    std::function<void()> openSettings;
    // Quits the app.
    std::function<void()> quit;
};

} // namespace quorvello
