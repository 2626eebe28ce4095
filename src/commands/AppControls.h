#pragma once

namespace quorvello {

// What the command center asks of the running app's user interface: its popover, the settings page on it, and
// quitting. The menu-bar app implements it; the command center calls it on the loop's thread.
class AppControls {
public:
    virtual ~AppControls() = default;

    // Shows the popover under the status item and marks the panel open.
    virtual void showPopover() = 0;
    // Switches the popover to its settings page and shows it, or only refits it when it is shown.
    virtual void showSettings() = 0;
    // Quits through the app's normal shutdown, in which the engine puts back what it changed.
    virtual void terminate() = 0;
};

} // namespace quorvello
