#pragma once

#include "agents/AutoApprove.h"
#include "core/Clock.h"

#include <optional>
#include <string>

// What the engine's supervision of "Approve everything" uses of it: the status it shows, the work seen, why its
// window ends now, and ending it. One interface, so that the engine's tests put a fake in its place.
namespace quorvello::AutoApprove {

class Window {
public:
    virtual ~Window() = default;

    // The record exists: on, or still waiting to be put back.
    virtual bool isOn() const = 0;
    // The status the panel and the settings show: on, with its line and its problem while on.
    virtual Status status() const = 0;
    // The record reads and says that work was seen since it was turned on.
    virtual bool sawWork() const = 0;
    // Records that work was seen, for a window that ends with the work and has no problem stored.
    virtual void markWork() = 0;
    // Why the window should end now ("Its time was up", "No work started for a day", "The work finished", or
    // `retry` for a put-back that failed before); nothing while it goes on or when the record cannot be read.
    virtual std::optional<std::string> expiry(bool holdingForWork, Time now) const = 0;
    // Puts the settings back and ends the record; throws, keeping the record with its problem, when it could not.
    virtual void turnOff() = 0;
    // At quit: ends a window that ends with the work or at a time.
    virtual Unwatched endUnwatched() = 0;
};

// The window in force: the record's, unless a test put another in its place.
Window& window();

// Puts `replacement` in place of the window in force for its lifetime, and the previous one back at its end.
class ScopedWindow {
public:
    explicit ScopedWindow(Window& replacement);
    ~ScopedWindow();
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

private:
    Window* previous_;
};

} // namespace quorvello::AutoApprove
