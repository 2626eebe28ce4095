/*
 * Flattens a tree of menu items into one list in which an entry's position is its id, and writes
 * entries into sd-bus messages. take() stores the items and rebuilds the list; the append methods
 * then read it, so pointers from find() hold only until take() next returns true. Each append
 * method passes on the first negative sd-bus result, which can leave containers open in the
 * message.
 */
#include "hostlinux/BusMenuLayout.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvello {

namespace {

struct Property {
    const char* name;
    std::variant<std::string, std::int32_t, bool> value;
};

// A title as a panel shows it: an underscore marks the next character as the key that chooses the item, and two
// stand for one.
std::string label(const std::string& title)
{
    // "a_b" becomes "a__b"; the reserve counts the title alone, so doubled underscores may grow
    // the string.
    std::string shown;
    shown.reserve(title.size());
    for (const char character : title) {
        if (character == '_')
            shown += '_';
        shown += character;
    }
    return shown;
}

std::vector<Property> propertiesOf(const BusMenuLayout::Entry& entry)
{
    // The root has no item, so this test must come before the dereference below.
    if (!entry.item)
        return {{"children-display", std::string("submenu")}};
    const MenuItem& item = *entry.item;
    if (item.separator)
        return {{"type", std::string("separator")}};
    std::vector<Property> properties{{"label", label(item.title)}};
    if (!item.enabled)
        properties.push_back({"enabled", false});
    if (item.checked) {
        properties.push_back({"toggle-type", std::string("checkmark")});
        properties.push_back({"toggle-state", std::int32_t{1}});
    }
    if (!item.submenu.empty())
        properties.push_back({"children-display", std::string("submenu")});
    return properties;
}

int appendValue(sd_bus_message* message, const Property& property)
{
    // The type held picks the D-Bus type: "s", "i" or "b". sd-bus reads a "b" argument as an int,
    // hence the cast.
    return std::visit(
        [message]<typename Value>(const Value& value) {
            if constexpr (std::is_same_v<Value, std::string>)
                return sd_bus_message_append(message, "v", "s", value.c_str());
            else if constexpr (std::is_same_v<Value, std::int32_t>)
                return sd_bus_message_append(message, "v", "i", value);
            else
                return sd_bus_message_append(message, "v", "b", static_cast<int>(value));
        },
        property.value);
}

} // namespace

// The root exists from the start, so id 0 can be found before any items are taken.
BusMenuLayout::BusMenuLayout() : entries_(1) {}

bool BusMenuLayout::take(std::vector<MenuItem> items)
{
    // Equal items leave entries and ids untouched.
    if (items == items_)
        return false;
    items_ = std::move(items);
    // The old entries point into the items just replaced, so they go before the new ones are
    // numbered.
    entries_.assign(1, Entry{});
    index(items_, 0);
    return true;
}

void BusMenuLayout::index(const std::vector<MenuItem>& items, std::int32_t parent)
{
    for (std::size_t at = 0; at < items.size(); ++at) {
        // For A with submenu B and C, followed by D, the ids are A 1, B 2, C 3, D 4; C's place is
        // {0, 1}, D's is {1}, and the root's children are {1, 4}.
        const auto id = size();
        // The parent is looked up by index each time, since growing the list can move its entries
        // and leave a reference dangling.
        std::vector<std::size_t> place = entries_[static_cast<std::size_t>(parent)].place;
        place.push_back(at);
        entries_.push_back({.item = &items[at], .place = std::move(place), .children = {}});
        entries_[static_cast<std::size_t>(parent)].children.push_back(id);
        index(items[at].submenu, id);
    }
}

const BusMenuLayout::Entry* BusMenuLayout::find(std::int32_t id) const
{
    if (id < 0 || id >= size())
        return nullptr;
    return &entries_[static_cast<std::size_t>(id)];
}

int BusMenuLayout::appendLayout(sd_bus_message* message, const Entry& entry, int depth, const Names& names) const
{
    // The id is the entry's distance from the start of the list, so the entry must be an element
    // of it, not a copy.
    const auto id = static_cast<std::int32_t>(&entry - entries_.data());
    if (const int opened = sd_bus_message_open_container(message, 'r', "ia{sv}av"); opened < 0)
        return opened;
    if (const int appended = sd_bus_message_append(message, "i", id); appended < 0)
        return appended;
    if (const int appended = appendProperties(message, entry, names); appended < 0)
        return appended;
    if (const int opened = sd_bus_message_open_container(message, 'a', "v"); opened < 0)
        return opened;
    // At depth 0 the array is still written, but empty, as the signature requires it. Depth 1
    // gives direct children only; a negative depth counts away from 0 and so never stops the walk.
    if (depth != 0)
        for (const std::int32_t child : entry.children) {
            if (const int opened = sd_bus_message_open_container(message, 'v', "(ia{sv}av)"); opened < 0)
                return opened;
            if (const int appended = appendLayout(message, *find(child), depth - 1, names); appended < 0)
                return appended;
            if (const int closed = sd_bus_message_close_container(message); closed < 0)
                return closed;
        }
    if (const int closed = sd_bus_message_close_container(message); closed < 0)
        return closed;
    return sd_bus_message_close_container(message);
}

int BusMenuLayout::appendProperties(sd_bus_message* message, const Entry& entry, const Names& names) const
{
    if (const int opened = sd_bus_message_open_container(message, 'a', "{sv}"); opened < 0)
        return opened;
    for (const Property& property : propertiesOf(entry)) {
        // Skipped before its dict entry is opened, so nothing half-written remains.
        if (!names.empty() && std::find(names.begin(), names.end(), property.name) == names.end())
            continue;
        if (const int opened = sd_bus_message_open_container(message, 'e', "sv"); opened < 0)
            return opened;
        if (const int appended = sd_bus_message_append(message, "s", property.name); appended < 0)
            return appended;
        if (const int appended = appendValue(message, property); appended < 0)
            return appended;
        if (const int closed = sd_bus_message_close_container(message); closed < 0)
            return closed;
    }
    return sd_bus_message_close_container(message);
}

int BusMenuLayout::appendProperty(sd_bus_message* message, const Entry& entry, std::string_view name) const
{
    // A property left out as a default counts as absent: "enabled" of an item that can be chosen
    // gives -ENOENT.
    for (const Property& property : propertiesOf(entry))
        if (property.name == name)
            return appendValue(message, property);
    return -ENOENT;
}

} // namespace quorvello
