#pragma once

#include "core/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

// A connection to the user's session bus.
namespace quorvello::SessionBus {

struct Closer {
    void operator()(sd_bus* bus) const;
};
// Flushed and closed when it goes.
using Connection = std::unique_ptr<sd_bus, Closer>;

struct MessageUnref {
    void operator()(sd_bus_message* message) const;
};
// A message, let go of when it goes.
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
    void operator()(sd_bus_slot* slot) const;
};
// What a slot holds on a connection (a match, an object, a call waiting for its answer), ended when it goes.
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// The match of the bus's notices that the name changed hands.
std::string ownerChanges(std::string_view name);

// DBUS_SESSION_BUS_ADDRESS when set, else "unix:path=/run/user/<uid>/bus": agents start the command-line tool with
// a reduced environment.
std::string address();
// A connection to the bus at address(); nothing when no bus lets this user in. `patience` bounds the wait for the
// bus's greeting (the bus library's own limit when none is given).
Connection open(std::optional<Duration> patience = std::nullopt);
// A connection to the bus at address() on its way in, without waiting for anything: it greets the bus as it is
// processed, and what is sent meanwhile goes out once the bus let it in. Nothing when no bus can be reached.
Connection start();

} // namespace quorvello::SessionBus
