#pragma once

#include "core/Loop.h"
#include "menubar/KeyGrab.h"

#include <functional>
#include <memory>

namespace quorvello {

// The global hot key Control-Option-Command-A (Ctrl-Alt-Super-A here), which runs `action` on the loop whenever it
// is pressed, whichever app is in front. Registering grabs the key unless this hot key holds it already; a key that
// another program holds leaves no registration and says nothing, and is tried again only at the next
// registration. The handler of the presses is installed with the first registration and stays.
class Hotkey {
public:
    explicit Hotkey(Loop& loop, std::unique_ptr<KeyGrab> grab = nullptr);
    Hotkey(const Hotkey&) = delete;
    Hotkey& operator=(const Hotkey&) = delete;

    std::function<void()> action;

    void registerKey();
    // Lets the key go, when registered.
    void unregister();
    bool registered() const { return registered_; }

private:
    Loop& loop_;
    // Made at the first registration unless given.
    std::unique_ptr<KeyGrab> grab_;
    bool registered_ = false;
    bool handling_ = false;
    // Held by the presses handed to the loop, which do nothing once the hot key is gone.
    std::shared_ptr<Hotkey*> self_ = std::make_shared<Hotkey*>(this);
};

} // namespace quorvello
