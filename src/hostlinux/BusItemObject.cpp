// The item's object on the bus: what a panel reads of it (its title, pictures, tooltip and menu) and the clicks it
// tells.
#include "hostlinux/BusItem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello {

namespace {

// The pictures, each as the bus carries it: width, height and the pixels' bytes, alpha first, most significant first.
int appendPictures(sd_bus_message* message, const std::vector<StatusNotifier::Picture>& pictures)
{
    // An empty list still opens and closes the array, so the reply keeps the type the property
    // declares. A negative result at a step ends the work at once and goes up to the library as
    // the failure of the read.
    if (const int opened = sd_bus_message_open_container(message, 'a', "(iiay)"); opened < 0)
        return opened;
    for (const auto& picture : pictures) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(picture.pixels.size() * 4);
        // Shifting makes the byte order independent of the machine's: the pixel 0x80FF0000 becomes
        // 80, FF, 00, 00, so a picture takes four bytes for each pixel.
        for (const std::uint32_t pixel : picture.pixels)
            for (const int shift : {24, 16, 8, 0})
                bytes.push_back(static_cast<std::uint8_t>(pixel >> shift));
        if (const int appended = sd_bus_message_open_container(message, 'r', "iiay"); appended < 0)
            return appended;
        if (const int appended = sd_bus_message_append(message, "ii", picture.width, picture.height); appended < 0)
            return appended;
        if (const int appended = sd_bus_message_append_array(message, 'y', bytes.data(), bytes.size()); appended < 0)
            return appended;
        if (const int closed = sd_bus_message_close_container(message); closed < 0)
            return closed;
    }
    return sd_bus_message_close_container(message);
}

// The copy gives the library the terminating zero it needs, which a string_view does not promise.
int text(sd_bus_message* reply, std::string_view value)
{
    return sd_bus_message_append(reply, "s", std::string(value).c_str());
}

} // namespace

bool BusItem::serveObject()
{
    // Static because the library keeps using the table after the call returns. Title, IconPixmap
    // and ToolTip carry no const flag, as they can change while the item lives; the signals
    // NewTitle, NewIcon and NewToolTip tell a panel to read them again.
    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Id", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Title", "s", property, 0, 0),
        SD_BUS_PROPERTY("Status", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("WindowId", "i", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("ItemIsMenu", "b", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", property, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionIconName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionMovieName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", property, 0, 0),
        SD_BUS_METHOD("Activate", "ii", "", activate, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", menu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ContextMenu", "ii", "", menu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_VTABLE_END,
    };
    // Offered only with the menu, which a panel then shows in place of asking the app for its own.
    static constexpr sd_bus_vtable menuVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Menu", "o", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_VTABLE_END,
    };
    // Registers one table for the item's path and interface, with the item itself as the user data
    // that of() turns back into a reference. The slot kept in objects_ holds the registration, so
    // the destructor ends it by clearing that list.
    const auto add = [this](const sd_bus_vtable* table) {
        sd_bus_slot* object = nullptr;
        if (sd_bus_add_object_vtable(bus_.get(), &object, path, interface, table, this) < 0)
            return false;
        objects_.emplace_back(object);
        return true;
    };
    if (!add(vtable))
        return false;
    if (!calls_.menu)
        return true;
    // Called from inside the processing of a panel's message, so the choice is only queued here.
    // The place is copied, since the menu may have been rebuilt by the time the task runs.
    auto chosen = [this](const std::vector<std::size_t>& place) {
        later([this, place] {
            if (calls_.chosen)
                calls_.chosen(place);
        });
    };
    // The menu's object comes before the property that names its path, so a panel that reads Menu
    // finds something there. When either fails, open() gives up the whole item.
    menu_ = BusMenu::serve(bus_.get(), menuPath, calls_.menu, std::move(chosen));
    return menu_ && add(menuVtable);
}

int BusItem::property(sd_bus* bus, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                      sd_bus_error*)
{
    // Answers the properties of both tables, told apart by name.
    BusItem& item = of(data);
    const std::string_view property(name);
    if (property == "Category")
        return text(reply, "ApplicationStatus");
    if (property == "Id" || property == "Title")
        return text(reply, item.texts_.title);
    if (property == "Status")
        return text(reply, "Active");
    if (property == "IconPixmap") {
        // Reading the pictures is what marks a peer as a panel, so the sender is noted here and
        // for no other property. The getter is not handed the request itself; the connection knows
        // which message it is processing.
        item.readBy(sd_bus_get_current_message(bus));
        return appendPictures(reply, item.calls_.pictures ? item.calls_.pictures()
                                                          : std::vector<StatusNotifier::Picture>{});
    }
    if (property == "ItemIsMenu")
        return sd_bus_message_append(reply, "b", 0);
    if (property == "WindowId")
        return sd_bus_message_append(reply, "i", 0);
    if (property == "Menu")
        return sd_bus_message_append(reply, "o", menuPath);
    if (property == "ToolTip") {
        // No icon of its own: the text alone.
        if (const int opened = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss"); opened < 0)
            return opened;
        if (const int appended = text(reply, ""); appended < 0)
            return appended;
        if (const int appended = appendPictures(reply, {}); appended < 0)
            return appended;
        if (const int appended = sd_bus_message_append(reply, "ss", item.texts_.toolTip.c_str(), ""); appended < 0)
            return appended;
        return sd_bus_message_close_container(reply);
    }
    // The names of icons of a theme, none of which the item has.
    return text(reply, "");
}

int BusItem::clicked(sd_bus_message* call, void* data, bool menu)
{
    int x = 0;
    int y = 0;
    // The signature has no output, so the two coordinates are all there is to read; a failure here
    // returns before anything is queued.
    if (const int read = sd_bus_message_read(call, "ii", &x, &y); read < 0)
        return read;
    BusItem& item = of(data);
    // The bare reference is sound because later() drops the task once the item is gone. Queuing
    // also lets the reply below go out without waiting for a menu the app may open.
    item.later([&item, x, y, menu] {
        if (item.calls_.clicked)
            item.calls_.clicked(x, y, menu);
    });
    return sd_bus_reply_method_return(call, "");
}

} // namespace quorvello
