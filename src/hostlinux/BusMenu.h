#pragma once

#include "host/MenuItem.h"
#include "host/SessionBus.h"
#include "hostlinux/BusMenuLayout.h"

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvello {

// A menu offered on a bus connection as panels read menus there (the interface com.canonical.dbusmenu, version 3). Its
// items are asked for anew each time a panel is about to show it (AboutToShow of the menu itself, or a GetLayout of it
// before any panel said so), so that nothing in it changes while it shows; a new layout is told to the panels with a
// new revision (LayoutUpdated). A click on an item that can be chosen tells its place to `chosen`, as the connection is
// processed.
class BusMenu {
public:
    using Items = std::function<std::vector<MenuItem>()>;
    using Chosen = std::function<void(const std::vector<std::size_t>& place)>;

    // Serves the menu at `path` on `bus`; nothing when the object cannot be added.
    static std::unique_ptr<BusMenu> serve(sd_bus* bus, std::string path, Items items, Chosen chosen);

    BusMenu(const BusMenu&) = delete;
    BusMenu& operator=(const BusMenu&) = delete;

private:
    BusMenu(sd_bus* bus, std::string path, Items items, Chosen chosen);

    static BusMenu& of(void* data) { return *static_cast<BusMenu*>(data); }

    // Asks for the items again; true when they changed, and the panels were told.
    bool rebuild();
    // The item of the id; an error of the call when there is none.
    const BusMenuLayout::Entry* find(std::int32_t id, sd_bus_error* error) const;
    // The item of the id was clicked: told when it can be chosen.
    void clicked(std::int32_t id);

    static int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                        sd_bus_error*);
    static int getLayout(sd_bus_message* call, void* data, sd_bus_error* error);
    static int getGroupProperties(sd_bus_message* call, void* data, sd_bus_error* error);
    static int getProperty(sd_bus_message* call, void* data, sd_bus_error* error);
    static int event(sd_bus_message* call, void* data, sd_bus_error* error);
    static int eventGroup(sd_bus_message* call, void* data, sd_bus_error* error);
    static int aboutToShow(sd_bus_message* call, void* data, sd_bus_error* error);
    static int aboutToShowGroup(sd_bus_message* call, void* data, sd_bus_error* error);

    sd_bus* bus_;
    const std::string path_;
    Items items_;
    Chosen chosen_;
    BusMenuLayout layout_;
    std::uint32_t revision_ = 0;
    // Whether a panel said it is about to show the menu: from then on only that asks for the items again.
    bool announced_ = false;
    SessionBus::Slot object_;
};

} // namespace quorvello
