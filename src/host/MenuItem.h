#pragma once

#include <string>
#include <vector>

namespace quorvello {

// An item of a menu of the app as another program shows it (the Dock, a panel's tray): a separator, or a title
// (shown literally) with its checkmark, whether it can be chosen, and the items of its submenu.
struct MenuItem {
    bool separator = false;
    std::string title;
    bool checked = false;
    bool enabled = true;
    std::vector<MenuItem> submenu;

    bool operator==(const MenuItem&) const = default;
};

} // namespace quorvello
