/*
 * Serves the app's menu as a bus object, answering panels from a snapshot of the items held in
 * layout_. rebuild() takes a new snapshot, and it runs only when a panel asks for the root's
 * layout or announces that it is about to show the root. Ids in the requests refer to the current
 * snapshot, with 0 for the root, so an id from an older one may be missing or mean another item. A
 * click is looked up there and handed to chosen_ as the entry's place.
 */
#include "hostlinux/BusMenu.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvello {

namespace {

constexpr const char* menuInterface = "com.canonical.dbusmenu";

// Reads an array of the type ("s" or "i") into `values`.
template <typename Value>
int readArray(sd_bus_message* message, char type, std::vector<Value>& values)
{
    // The library wants the element type as a string, so 's' becomes "s".
    const char contents[] = {type, '\0'};
    if (const int entered = sd_bus_message_enter_container(message, 'a', contents); entered < 0)
        return entered;
    for (;;) {
        // Strings are read as pointers into the message, which emplace_back copies into the
        // vector; numbers are read straight into the value.
        std::conditional_t<std::is_same_v<Value, std::string>, const char*, Value> value{};
        const int read = sd_bus_message_read_basic(message, type, &value);
        if (read < 0)
            return read;
        // Zero means the end of the array, not a failure.
        if (read == 0)
            break;
        values.emplace_back(value);
    }
    // Leaving the array moves on to the next argument, which getGroupProperties() reads with a
    // second call.
    return sd_bus_message_exit_container(message);
}

// Fills in the error the caller will receive and returns a negative number, so a handler can
// return the result directly.
int noItem(sd_bus_error* error, std::int32_t id)
{
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "No item %d in the menu", id);
}

// A reply built in `fill` and sent.
template <typename Fill>
int reply(sd_bus_message* call, Fill fill)
{
    sd_bus_message* raw = nullptr;
    if (const int made = sd_bus_message_new_method_return(call, &raw); made < 0)
        return made;
    // Owns the message from here on, so it is released on each way out, also when `fill` fails and
    // nothing is sent. The negative result then reaches the library, which answers the call with
    // an error.
    const SessionBus::Message answer(raw);
    if (const int filled = fill(raw); filled < 0)
        return filled;
    // Without a bus given, the message goes out on the connection it was made for.
    return sd_bus_send(nullptr, raw, nullptr);
}

} // namespace

std::unique_ptr<BusMenu> BusMenu::serve(sd_bus* bus, std::string path, Items items, Chosen chosen)
{
    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Version", "u", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("TextDirection", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "as", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", getLayout, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", getGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetProperty", "is", "v", getProperty, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Event", "isvu", "", event, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", eventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("AboutToShow", "i", "b", aboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", aboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
        SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
        SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
        SD_BUS_VTABLE_END,
    };
    // The object lives on the heap, so the address registered below as user data stays right when
    // the pointer is moved to the caller.
    std::unique_ptr<BusMenu> menu(new BusMenu(bus, std::move(path), std::move(items), std::move(chosen)));
    sd_bus_slot* object = nullptr;
    if (sd_bus_add_object_vtable(bus, &object, menu->path_.c_str(), menuInterface, vtable, menu.get()) < 0)
        return nullptr;
    // The menu owns its registration; a failure above returns before there is one.
    menu->object_.reset(object);
    return menu;
}

BusMenu::BusMenu(sd_bus* bus, std::string path, Items items, Chosen chosen)
    : bus_(bus), path_(std::move(path)), items_(std::move(items)), chosen_(std::move(chosen))
{
}

bool BusMenu::rebuild()
{
    // The revision moves, and the signal goes out, only when the snapshot differs: at revision 4
    // an unchanged menu stays at 4 and is silent, while a changed one announces 5. The parent 0 in
    // the signal tells panels that the whole tree is out of date.
    if (!layout_.take(items_()))
        return false;
    ++revision_;
    sd_bus_emit_signal(bus_, path_.c_str(), menuInterface, "LayoutUpdated", "ui", revision_, 0);
    return true;
}

// For calls that fail without the item: the error is filled in here and the handler returns
// -EINVAL. Calls that tolerate missing items ask layout_ directly.
const BusMenuLayout::Entry* BusMenu::find(std::int32_t id, sd_bus_error* error) const
{
    const BusMenuLayout::Entry* entry = layout_.find(id);
    if (!entry)
        noItem(error, id);
    return entry;
}

void BusMenu::clicked(std::int32_t id)
{
    // Looked up at the moment of the click, as the id comes from a panel and may be stale. Entries
    // without an item, separators, disabled items and items that open a submenu choose nothing.
    const BusMenuLayout::Entry* entry = layout_.find(id);
    if (entry && entry->item && !entry->item->separator && entry->item->enabled && entry->item->submenu.empty())
        chosen_(entry->place);
}

int BusMenu::property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void*,
                      sd_bus_error*)
{
    const std::string_view property(name);
    if (property == "Version")
        return sd_bus_message_append(reply, "u", 3U);
    if (property == "TextDirection")
        return sd_bus_message_append(reply, "s", "ltr");
    if (property == "Status")
        return sd_bus_message_append(reply, "s", "normal");
    // No icons of a theme.
    return sd_bus_message_append(reply, "as", 0);
}

int BusMenu::getLayout(sd_bus_message* call, void* data, sd_bus_error* error)
{
    BusMenu& menu = of(data);
    std::int32_t parent = 0;
    std::int32_t depth = 0;
    BusMenuLayout::Names names;
    if (const int read = sd_bus_message_read(call, "ii", &parent, &depth); read < 0)
        return read;
    if (const int read = readArray(call, 's', names); read < 0)
        return read;
    // Until a panel has announced the root with AboutToShow, asking for its layout is the only
    // sign that the menu is wanted, so the items are taken anew here. This must come before the
    // lookup, since a rebuild can replace the entries that the pointer refers to.
    if (parent == 0 && !menu.announced_)
        menu.rebuild();
    const BusMenuLayout::Entry* entry = menu.find(parent, error);
    if (!entry)
        return -EINVAL;
    // The revision and the entries come from the same snapshot, so a panel can match this reply to
    // a LayoutUpdated signal.
    return reply(call, [&](sd_bus_message* answer) {
        if (const int appended = sd_bus_message_append(answer, "u", menu.revision_); appended < 0)
            return appended;
        return menu.layout_.appendLayout(answer, *entry, depth, names);
    });
}

int BusMenu::getGroupProperties(sd_bus_message* call, void* data, sd_bus_error*)
{
    const BusMenu& menu = of(data);
    std::vector<std::int32_t> ids;
    BusMenuLayout::Names names;
    if (const int read = readArray(call, 'i', ids); read < 0)
        return read;
    if (const int read = readArray(call, 's', names); read < 0)
        return read;
    // None asked for: all of them.
    if (ids.empty())
        for (std::int32_t id = 0; id < menu.layout_.size(); ++id)
            ids.push_back(id);
    return reply(call, [&](sd_bus_message* answer) {
        if (const int opened = sd_bus_message_open_container(answer, 'a', "(ia{sv})"); opened < 0)
            return opened;
        // Unknown ids are left out and do not fail the call: for 2 and 99, with no item 99, the
        // reply holds one structure, that of 2.
        for (const std::int32_t id : ids) {
            const BusMenuLayout::Entry* entry = menu.layout_.find(id);
            if (!entry)
                continue;
            if (const int opened = sd_bus_message_open_container(answer, 'r', "ia{sv}"); opened < 0)
                return opened;
            if (const int appended = sd_bus_message_append(answer, "i", id); appended < 0)
                return appended;
            if (const int appended = menu.layout_.appendProperties(answer, *entry, names); appended < 0)
                return appended;
            if (const int closed = sd_bus_message_close_container(answer); closed < 0)
                return closed;
        }
        return sd_bus_message_close_container(answer);
    });
}

int BusMenu::getProperty(sd_bus_message* call, void* data, sd_bus_error* error)
{
    const BusMenu& menu = of(data);
    std::int32_t id = 0;
    const char* name = nullptr;
    if (const int read = sd_bus_message_read(call, "is", &id, &name); read < 0)
        return read;
    const BusMenuLayout::Entry* entry = menu.find(id, error);
    if (!entry)
        return -EINVAL;
    return reply(call, [&](sd_bus_message* answer) {
        // An unknown name becomes an error that says which item and property were asked for. As
        // its number is negative, reply() drops the answer begun and sends nothing.
        const int appended = menu.layout_.appendProperty(answer, *entry, name);
        if (appended == -ENOENT)
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "Item %d has no property %s", id, name);
        return appended;
    });
}

int BusMenu::event(sd_bus_message* call, void* data, sd_bus_error* error)
{
    BusMenu& menu = of(data);
    std::int32_t id = 0;
    const char* name = nullptr;
    // The event's data and timestamp are left unread, as nothing here depends on them.
    if (const int read = sd_bus_message_read(call, "is", &id, &name); read < 0)
        return read;
    if (!menu.find(id, error))
        return -EINVAL;
    // Answered before the click is passed on, so the panel's call does not wait for what chosen_
    // does. Events other than "clicked" are acknowledged and have no effect.
    const int replied = sd_bus_reply_method_return(call, "");
    if (std::string_view(name) == "clicked")
        menu.clicked(id);
    return replied;
}

int BusMenu::eventGroup(sd_bus_message* call, void* data, sd_bus_error* error)
{
    BusMenu& menu = of(data);
    // Clicks are gathered first and passed on after the whole group was read, so a malformed entry
    // further on fails the call without any item chosen.
    std::vector<std::int32_t> clicks;
    std::vector<std::int32_t> missing;
    std::size_t events = 0;
    if (const int entered = sd_bus_message_enter_container(call, 'a', "(isvu)"); entered < 0)
        return entered;
    for (;; ++events) {
        const int entered = sd_bus_message_enter_container(call, 'r', "isvu");
        if (entered < 0)
            return entered;
        if (entered == 0)
            break;
        std::int32_t id = 0;
        const char* name = nullptr;
        if (const int read = sd_bus_message_read(call, "is", &id, &name); read < 0)
            return read;
        if (!menu.layout_.find(id))
            missing.push_back(id);
        else if (std::string_view(name) == "clicked")
            clicks.push_back(id);
        // The data and timestamp must be passed over, because a structure can be left only once it
        // is read to its end.
        if (const int skipped = sd_bus_message_skip(call, "vu"); skipped < 0)
            return skipped;
        if (const int left = sd_bus_message_exit_container(call); left < 0)
            return left;
    }
    // None of the items there.
    if (events > 0 && missing.size() == events)
        return noItem(error, missing.front());
    // With three events of which two name missing items, the reply lists those two ids and the
    // third is handled. Only when all three are missing does the call fail, above; an empty group
    // gets an empty list. The array's size is given in bytes, so two ids count as 8.
    const int replied = reply(call, [&](sd_bus_message* answer) {
        return sd_bus_message_append_array(answer, 'i', missing.data(), missing.size() * sizeof(std::int32_t));
    });
    for (const std::int32_t id : clicks)
        menu.clicked(id);
    return replied;
}

int BusMenu::aboutToShow(sd_bus_message* call, void* data, sd_bus_error* error)
{
    BusMenu& menu = of(data);
    std::int32_t id = 0;
    if (const int read = sd_bus_message_read(call, "i", &id); read < 0)
        return read;
    if (!menu.find(id, error))
        return -EINVAL;
    bool changed = false;
    // Only the root brings the items up to date, since one snapshot covers the submenus too; for
    // any other item the answer is false. With announced_ set, the GetLayout that follows serves
    // this snapshot and does not take another.
    if (id == 0) {
        menu.announced_ = true;
        changed = menu.rebuild();
    }
    // True asks the panel to fetch the layout again before it shows the menu.
    return sd_bus_reply_method_return(call, "b", static_cast<int>(changed));
}

int BusMenu::aboutToShowGroup(sd_bus_message* call, void* data, sd_bus_error* error)
{
    BusMenu& menu = of(data);
    std::vector<std::int32_t> ids;
    if (const int read = readArray(call, 'i', ids); read < 0)
        return read;
    std::vector<std::int32_t> updated;
    std::vector<std::int32_t> missing;
    // A rebuild takes effect at once for the ids after it: in the group 0, 7 the id 7 is looked up
    // in the new snapshot.
    for (const std::int32_t id : ids) {
        if (!menu.layout_.find(id)) {
            missing.push_back(id);
        } else if (id == 0) {
            menu.announced_ = true;
            if (menu.rebuild())
                updated.push_back(0);
        }
    }
    if (!ids.empty() && missing.size() == ids.size())
        return noItem(error, missing.front());
    // Two arrays in the order the signature promises: the items whose layout changed, here at most
    // the root, then the ids not found. For 0 and 99, with a changed menu and no item 99, they are
    // 0 and 99; an empty request gets two empty arrays.
    return reply(call, [&](sd_bus_message* answer) {
        if (const int appended =
                sd_bus_message_append_array(answer, 'i', updated.data(), updated.size() * sizeof(std::int32_t));
            appended < 0)
            return appended;
        return sd_bus_message_append_array(answer, 'i', missing.data(), missing.size() * sizeof(std::int32_t));
    });
}

} // namespace quorvello
