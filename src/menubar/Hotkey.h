#pragma once

#include <functional>

namespace quorvello {

// The global hot key Control-Option-Command-A, which runs `action`. Its key grab comes with its own work; until
// then registering it grabs nothing.
class Hotkey {
public:
    std::function<void()> action;

    void registerKey() { registered_ = true; }
    void unregister() { registered_ = false; }
    bool registered() const { return registered_; }

private:
    bool registered_ = false;
};

} // namespace quorvello
