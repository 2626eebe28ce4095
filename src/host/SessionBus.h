#pragma once

#include "core/Clock.h"

#include <memory>
#include <optional>
#include <string>

struct sd_bus;

// A connection to the user's session bus.
namespace quorvello::SessionBus {

struct Closer {
    void operator()(sd_bus* bus) const;
};
// Flushed and closed when it goes.
using Connection = std::unique_ptr<sd_bus, Closer>;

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
