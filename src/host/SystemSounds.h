#pragma once

#include <string_view>

namespace quorvello {

// The system's named sounds ("Glass", "Tink", ...).
class SystemSounds {
public:
    virtual ~SystemSounds() = default;

    // Starts playing the sound of that name and returns at once; false, playing nothing, when the system has no
    // sound of that name.
    virtual bool play(std::string_view name) = 0;
};

} // namespace quorvello
