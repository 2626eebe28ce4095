#include "host/SessionBus.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace quorvello::SessionBus {

namespace {

// Whether the bus let this connection in and greeted it before the deadline (the library's own wait for the
// greeting knows no deadline but its own minute and a half).
bool greeted(sd_bus* bus, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (const int ready = sd_bus_is_ready(bus); ready != 0)
            return ready > 0;
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0)
            return false;
        if (processed > 0)
            continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
            return false;
    }
}

} // namespace

void Closer::operator()(sd_bus* bus) const
{
    sd_bus_flush_close_unref(bus);
}

void MessageUnref::operator()(sd_bus_message* message) const
{
    sd_bus_message_unref(message);
}

void SlotUnref::operator()(sd_bus_slot* slot) const
{
    sd_bus_slot_unref(slot);
}

std::string ownerChanges(std::string_view name)
{
    return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
           "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='"
        + std::string(name) + "'";
}

std::string address()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    return "unix:path=/run/user/" + std::to_string(::geteuid()) + "/bus";
}

Connection start()
{
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0)
        return nullptr;
    Connection bus(raw);
    const std::string where = address();
    if (sd_bus_set_address(raw, where.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0)
        return nullptr;
    return bus;
}

Connection open(std::optional<Duration> patience)
{
    Connection bus = start();
    if (!bus)
        return nullptr;
    // A bus that turns this user away, or does not answer in time, counts as no bus.
    if (patience && !greeted(bus.get(), std::chrono::steady_clock::now() + *patience)) {
        sd_bus_close(bus.get());   // so that closing it does not wait for the greeting all the same
        return nullptr;
    }
    const char* uniqueName = nullptr;
    if (sd_bus_get_unique_name(bus.get(), &uniqueName) < 0)
        return nullptr;
    return bus;
}

} // namespace quorvello::SessionBus
