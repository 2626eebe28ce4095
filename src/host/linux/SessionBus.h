#pragma once

#include "core/Clock.h"

#include <memory>
#include <optional>
#include <string>

struct sd_bus;

// The user's session bus, as every connection of the program reaches it.
namespace quorvello::SessionBus {

// Flushes what is queued, closes and lets go.
struct Closer {
    void operator()(sd_bus* bus) const;
};
using Bus = std::unique_ptr<sd_bus, Closer>;

// DBUS_SESSION_BUS_ADDRESS when set, else "unix:path=/run/user/<uid>/bus" (agents start the command-line tool with a
// reduced environment).
std::string address();
// A connection to the bus at address(), once it has greeted this client: nothing when no bus lets this user in.
// `patience` bounds the wait for the greeting (the bus library's own limit when none is given).
Bus open(std::optional<Duration> patience);

} // namespace quorvello::SessionBus
