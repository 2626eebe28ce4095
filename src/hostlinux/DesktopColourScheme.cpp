#include "hostlinux/DesktopColourScheme.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvello {

namespace {

constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settings = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* colourScheme = "color-scheme";

// The portal's notices of a change of this setting alone, and only from the portal itself: the bus matches the
// sender by the name's owner as it passes a notice on.
std::string changes()
{
    return std::string("type='signal',sender='") + portal + "',path='" + portalPath + "',interface='" + settings
        + "',member='SettingChanged',arg0='" + appearance + "',arg1='" + colourScheme + "'";
}

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// The portal's numbers: 0 states no preference, 1 prefers dark, 2 prefers light.
DesktopColourScheme::Scheme fromPortal(std::uint32_t value)
{
    using Scheme = DesktopColourScheme::Scheme;
    return value == 1 ? Scheme::dark : value == 2 ? Scheme::light : Scheme::unstated;
}

// The number in the setting's variant, which the first version of the portal's Read wraps in one more.
DesktopColourScheme::Scheme schemeIn(sd_bus_message* value)
{
    using Scheme = DesktopColourScheme::Scheme;
    for (int depth = 0; depth < 2; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(value, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT || !contents)
            return Scheme::unstated;
        if (std::string_view(contents) == "u") {
            std::uint32_t number = 0;
            return sd_bus_message_read(value, "v", "u", &number) < 0 ? Scheme::unstated : fromPortal(number);
        }
        if (std::string_view(contents) != "v"
            || sd_bus_message_enter_container(value, SD_BUS_TYPE_VARIANT, contents) < 0)
            return Scheme::unstated;
    }
    return Scheme::unstated;
}

} // namespace

void DesktopColourScheme::SlotUnref::operator()(sd_bus_slot* slot) const
{
    sd_bus_slot_unref(slot);
}

std::unique_ptr<DesktopColourScheme> DesktopColourScheme::follow(Loop& loop, std::function<void()> onChange)
{
    auto bus = SessionBus::start();
    if (!bus)
        return nullptr;
    std::unique_ptr<DesktopColourScheme> follower(new DesktopColourScheme(std::move(bus), std::move(onChange)));
    if (!follower->ask())
        return nullptr;
    follower->watch_ = loop.watch(sd_bus_get_fd(follower->bus_.get()), [raw = follower.get()] { raw->process(); });
    return follower;
}

DesktopColourScheme::DesktopColourScheme(SessionBus::Connection bus, std::function<void()> onChange)
    : bus_(std::move(bus)), onChange_(std::move(onChange))
{
}

DesktopColourScheme::~DesktopColourScheme()
{
    // Nothing of ours waits to go out that matters: closing does not wait for a bus that has not let us in yet.
    watch_.reset();
    question_.reset();
    notices_.reset();
    sd_bus_close(bus_.get());
}

bool DesktopColourScheme::ask()
{
    const auto onNotice = [](sd_bus_message* notice, void* self, sd_bus_error*) {
        const char* group = nullptr;
        const char* key = nullptr;
        if (sd_bus_message_read(notice, "ss", &group, &key) >= 0 && std::string_view(group) == appearance
            && std::string_view(key) == colourScheme)
            static_cast<DesktopColourScheme*>(self)->take(notice);
        return 0;
    };
    // Whether the bus took the match or not, the question goes on.
    const auto installed = [](sd_bus_message*, void*, sd_bus_error*) { return 0; };
    sd_bus_slot* notices = nullptr;
    if (sd_bus_add_match_async(bus_.get(), &notices, changes().c_str(), onNotice, installed, this) < 0)
        return false;
    notices_.reset(notices);

    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &rawCall, portal, portalPath, settings, "Read") < 0)
        return false;
    const std::unique_ptr<sd_bus_message, MessageUnref> call(rawCall);
    const auto onAnswer = [](sd_bus_message* answer, void* self, sd_bus_error*) {
        auto& follower = *static_cast<DesktopColourScheme*>(self);
        if (!sd_bus_message_is_method_error(answer, nullptr))
            follower.take(answer);
        // Last: it ends the call that is running now.
        follower.question_.reset();
        return 0;
    };
    sd_bus_slot* question = nullptr;
    // A desktop that has a portal runs it; one that does not is not made to start one. Whatever arrives last, the
    // answer or a notice, is the newest: the portal sends them in the order of its changes, and the bus keeps it.
    if (sd_bus_message_set_auto_start(call.get(), 0) < 0
        || sd_bus_message_append(call.get(), "ss", appearance, colourScheme) < 0
        || sd_bus_call_async(bus_.get(), &question, call.get(), onAnswer, this, 0) < 0)
        return false;
    question_.reset(question);
    return true;
}

void DesktopColourScheme::take(sd_bus_message* value)
{
    const Scheme heard = schemeIn(value);
    if (heard == scheme_)
        return;
    scheme_ = heard;
    onChange_();
}

void DesktopColourScheme::process()
{
    for (;;) {
        const int processed = sd_bus_process(bus_.get(), nullptr);
        if (processed < 0) {
            watch_.reset();   // the connection is gone: nothing more arrives
            return;
        }
        if (processed == 0)
            return;
    }
}

} // namespace quorvello
