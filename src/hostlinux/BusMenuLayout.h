#pragma once

#include "host/MenuItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus_message;

namespace quorvello {

// A menu's items as panels read them over the bus (com.canonical.dbusmenu): each by an id, the menu itself 0 and its
// items numbered in a walk of the menu, each item before its submenu's; and each with the properties a panel shows it
// by: "type" "separator" for a separator; else its "label" (the title as it is: an underscore doubled, since a panel
// takes one for the mark of the key that chooses it), "enabled" false where it cannot be chosen, "toggle-type"
// "checkmark" with "toggle-state" 1 where it is checked, and "children-display" "submenu" where it has a submenu.
// Properties of their default values are left out, as the protocol asks.
class BusMenuLayout {
public:
    struct Entry {
        // Nothing for the menu itself.
        const MenuItem* item = nullptr;
        // Its index among the menu's items, then among its submenu's, and so on.
        std::vector<std::size_t> place;
        std::vector<std::int32_t> children;
    };
    // The names of the properties a panel asks for; all of them when none.
    using Names = std::vector<std::string>;

    BusMenuLayout();
    BusMenuLayout(const BusMenuLayout&) = delete;
    BusMenuLayout& operator=(const BusMenuLayout&) = delete;

    // Takes the items in; false when they are those it has.
    bool take(std::vector<MenuItem> items);
    // The item of the id; nothing when there is none.
    const Entry* find(std::int32_t id) const;
    std::int32_t size() const { return static_cast<std::int32_t>(entries_.size()); }

    // Appends the item and its submenu's items to `depth` levels (all of them when negative), as (ia{sv}av).
    int appendLayout(sd_bus_message* message, const Entry& entry, int depth, const Names& names) const;
    // Appends the item's properties of those names, as a{sv}.
    int appendProperties(sd_bus_message* message, const Entry& entry, const Names& names) const;
    // Appends the property of that name as a variant; -ENOENT, appending nothing, when the item has none of that name.
    int appendProperty(sd_bus_message* message, const Entry& entry, std::string_view name) const;

private:
    // Numbers the items and their submenus' items after `parent`.
    void index(const std::vector<MenuItem>& items, std::int32_t parent);

    std::vector<MenuItem> items_;
    // By id.
    std::vector<Entry> entries_;
};

} // namespace quorvello
