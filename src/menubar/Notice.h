#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvello {

// One line pointing at something the person can fix from the panel, with at most one button.
struct Notice {
    std::string text;
    // The button's title; no button when absent.
    std::optional<std::string> button;
    // Drawn in orange instead of the primary colour.
    bool warning = false;
    // Runs when the button is clicked.
    std::function<void()> action;
};

} // namespace quorvello
