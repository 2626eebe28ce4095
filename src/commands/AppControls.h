#pragma once

#include "commands/IslandControls.h"

#include <optional>
#include <string>

namespace quorvello {

// What the command center asks of the running app's user interface: its popover, the settings page on it, the notch
// island, and quitting. The menu-bar app implements it; the command center calls it on the loop's thread.
class AppControls {
public:
    virtual ~AppControls() = default;

    // Shows the popover under the status item and marks the panel open.
    virtual void showPopover() = 0;
    // Switches the popover to its settings page and shows it, or only refits it when it is shown.
    virtual void showSettings() = 0;
    // Whether the popover is shown.
    virtual bool popoverShown() const = 0;
    // The popover's content, laid out and drawn at its screen's pixel ratio, as the bytes of a PNG picture; nothing
    // when it has no content or it could not be drawn or encoded.
    virtual std::optional<std::string> popoverPNG() = 0;
    virtual IslandControls& island() = 0;
    // Quits through the app's normal shutdown, in which the engine puts back what it changed.
    virtual void terminate() = 0;
};

} // namespace quorvello
