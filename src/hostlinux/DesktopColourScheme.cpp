#include "hostlinux/DesktopColourScheme.h"

#include "host/SessionBus.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quorvello::DesktopColourScheme {

namespace {

using namespace std::chrono_literals;

// A portal started by the question answers well within this; one that does not is taken as none.
constexpr auto patience = 3s;

struct ErrorFree {
    void operator()(sd_bus_error* error) const { sd_bus_error_free(error); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// The portal's numbers: 0 states no preference, 1 prefers dark, 2 prefers light.
Scheme fromPortal(std::uint32_t value)
{
    return value == 1 ? Scheme::dark : value == 2 ? Scheme::light : Scheme::unstated;
}

} // namespace

Scheme preferred()
{
    const auto bus = SessionBus::open(patience);
    if (!bus || sd_bus_set_method_call_timeout(bus.get(), std::chrono::microseconds(patience).count()) < 0)
        return Scheme::unstated;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const std::unique_ptr<sd_bus_error, ErrorFree> freed(&error);
    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.portal.Desktop",
                                       "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read")
        < 0)
        return Scheme::unstated;
    const std::unique_ptr<sd_bus_message, MessageUnref> call(rawCall);
    // A desktop that has a portal runs it; one that does not is not made to start one.
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_set_auto_start(call.get(), 0) < 0
        || sd_bus_message_append(call.get(), "ss", "org.freedesktop.appearance", "color-scheme") < 0
        || sd_bus_call(bus.get(), call.get(), 0, &error, &raw) < 0)
        return Scheme::unstated;
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(raw);
    // The answer is the setting's variant, which the portal's first version wraps in one more.
    for (int depth = 0; depth < 2; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(reply.get(), &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT || !contents)
            return Scheme::unstated;
        if (std::string_view(contents) == "u") {
            std::uint32_t value = 0;
            return sd_bus_message_read(reply.get(), "v", "u", &value) < 0 ? Scheme::unstated : fromPortal(value);
        }
        if (std::string_view(contents) != "v"
            || sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_VARIANT, contents) < 0)
            return Scheme::unstated;
    }
    return Scheme::unstated;
}

} // namespace quorvello::DesktopColourScheme
