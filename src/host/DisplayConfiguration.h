#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvello {

struct ListedDisplay {
    std::uint32_t id = 0;
    bool builtIn = false;

    bool operator==(const ListedDisplay&) const = default;
};

// The window system's displays.
class DisplayConfiguration {
public:
    virtual ~DisplayConfiguration() = default;

    // The online displays, switched on or off; nothing when the list cannot be had.
    virtual std::optional<std::vector<ListedDisplay>> onlineDisplays() = 0;
    // The screens the window system shows on: the online displays that are switched on.
    virtual std::vector<ListedDisplay> screens() = 0;
};

} // namespace quorvello
