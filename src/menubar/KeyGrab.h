#pragma once

#include <functional>
#include <memory>

namespace quorvello {

// The system-wide grab of the hot key Control-Alt-Super-A, for the display the app runs on.
class KeyGrab {
public:
    // On an X11 display the X server's grab; elsewhere (Wayland, no display) none, which says once on standard
    // error that the key is unavailable.
    static std::unique_ptr<KeyGrab> forDisplay();

    virtual ~KeyGrab() = default;

    // Takes the key for this app; false, taking nothing, when it cannot be had (another program holds it).
    virtual bool grab() = 0;
    virtual void ungrab() = 0;
    // From now on each press of the grabbed key calls `pressed`, from the dispatch of the display's events.
    // Called once.
    virtual void handlePresses(std::function<void()> pressed) = 0;
};

} // namespace quorvello
