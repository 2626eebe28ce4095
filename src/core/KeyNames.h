#pragma once

#include <string>
#include <string_view>

// Key combinations as this desktop names them: the modifiers in the order Ctrl, Alt, Super, then the key, joined by
// "+" ("Ctrl+Alt+Super+A"). Qt reads the same text as a shortcut.
namespace quorvello::KeyNames {

struct Combination {
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    std::string_view key;
};

std::string text(const Combination& keys);

// The key that cycles the mode wherever the focus is, and the app's own commands while one of its windows has it.
inline constexpr Combination hotKey{.ctrl = true, .alt = true, .super = true, .key = "A"};
inline constexpr Combination settings{.ctrl = true, .key = ","};
inline constexpr Combination quit{.ctrl = true, .key = "Q"};

} // namespace quorvello::KeyNames
