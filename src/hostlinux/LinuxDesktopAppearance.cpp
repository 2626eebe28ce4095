#include "hostlinux/LinuxServices.h"

#include "host/SessionBus.h"
#include "hostlinux/BusDriver.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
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
std::string settingChanges()
{
    return std::string("type='signal',sender='") + portal + "',path='" + portalPath + "',interface='" + settings
        + "',member='SettingChanged',arg0='" + appearance + "',arg1='" + colourScheme + "'";
}

using SessionBus::Slot;

// The portal's numbers: 0 states no preference, 1 prefers dark, 2 prefers light; it counts any other as 0.
ColourScheme fromPortal(std::uint32_t value)
{
    return value == 1 ? ColourScheme::dark : value == 2 ? ColourScheme::light : ColourScheme::unstated;
}

// The scheme of the number in the setting's variant, which the first version of the portal's Read wraps in one
// more; nothing for a value that is no such number.
std::optional<ColourScheme> schemeIn(sd_bus_message* value)
{
    for (int depth = 0; depth < 2; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(value, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT || !contents)
            return std::nullopt;
        if (std::string_view(contents) == "u") {
            std::uint32_t number = 0;
            if (sd_bus_message_read(value, "v", "u", &number) < 0)
                return std::nullopt;
            return fromPortal(number);
        }
        if (std::string_view(contents) != "v"
            || sd_bus_message_enter_container(value, SD_BUS_TYPE_VARIANT, contents) < 0)
            return std::nullopt;
    }
    return std::nullopt;
}

class PortalListening final : public DesktopAppearance::Listening {
public:
    static std::unique_ptr<PortalListening> open(Loop& loop, std::function<void()> started,
                                                 DesktopAppearance::Heard heard)
    {
        auto bus = SessionBus::start();
        if (!bus)
            return nullptr;
        std::unique_ptr<PortalListening> listening(
            new PortalListening(std::move(bus), std::move(started), std::move(heard)));
        if (!listening->subscribe())
            return nullptr;
        listening->driver_.emplace(listening->bus_.get(), loop);
        return listening;
    }

    ~PortalListening() override
    {
        // Nothing of ours waits to go out that matters: closing does not wait for a bus that has not let us in yet.
        driver_.reset();
        question_.reset();
        owners_.reset();
        notices_.reset();
        sd_bus_close(bus_.get());
    }

    void ask() override
    {
        sd_bus_message* rawCall = nullptr;
        if (sd_bus_message_new_method_call(bus_.get(), &rawCall, portal, portalPath, settings, "Read") < 0)
            return;
        const SessionBus::Message call(rawCall);
        const auto onAnswer = [](sd_bus_message* answer, void* self, sd_bus_error*) {
            auto& listening = *static_cast<PortalListening*>(self);
            if (!sd_bus_message_is_method_error(answer, nullptr))
                listening.heard_(schemeIn(answer));
            // Last: it ends the call that is running now.
            listening.question_.reset();
            return 0;
        };
        sd_bus_slot* question = nullptr;
        // Whatever arrives last, the answer or a notice, is the newest: the portal sends them in the order of its
        // changes, and the bus keeps it. A question asked again replaces the one before.
        if (sd_bus_message_set_auto_start(call.get(), 0) < 0
            || sd_bus_message_append(call.get(), "ss", appearance, colourScheme) < 0
            || sd_bus_call_async(bus_.get(), &question, call.get(), onAnswer, this, 0) < 0)
            return;
        question_.reset(question);
        driver_->soon();
    }

private:
    PortalListening(SessionBus::Connection bus, std::function<void()> started, DesktopAppearance::Heard heard)
        : bus_(std::move(bus)), started_(std::move(started)), heard_(std::move(heard))
    {
    }

    // Listens for the portal's notices and for its start; false when the connection cannot send. Whether the bus
    // took a match or not, the listening goes on.
    bool subscribe()
    {
        const auto installed = [](sd_bus_message*, void*, sd_bus_error*) { return 0; };
        const auto onNotice = [](sd_bus_message* notice, void* self, sd_bus_error*) {
            const char* group = nullptr;
            const char* key = nullptr;
            if (sd_bus_message_read(notice, "ss", &group, &key) >= 0 && std::string_view(group) == appearance
                && std::string_view(key) == colourScheme)
                static_cast<PortalListening*>(self)->heard_(schemeIn(notice));
            return 0;
        };
        const auto onOwner = [](sd_bus_message* change, void* self, sd_bus_error*) {
            const char* name = nullptr;
            const char* before = nullptr;
            const char* after = nullptr;
            if (sd_bus_message_read(change, "sss", &name, &before, &after) >= 0 && std::string_view(name) == portal
                && after && *after)
                static_cast<PortalListening*>(self)->started_();
            return 0;
        };
        sd_bus_slot* notices = nullptr;
        if (sd_bus_add_match_async(bus_.get(), &notices, settingChanges().c_str(), onNotice, installed, this) < 0)
            return false;
        notices_.reset(notices);
        sd_bus_slot* owners = nullptr;
        if (sd_bus_add_match_async(bus_.get(), &owners, SessionBus::ownerChanges(portal).c_str(), onOwner, installed,
                                   this) < 0)
            return false;
        owners_.reset(owners);
        return true;
    }

    SessionBus::Connection bus_;
    std::function<void()> started_;
    DesktopAppearance::Heard heard_;
    Slot notices_;
    Slot owners_;
    Slot question_;
    std::optional<BusDriver> driver_;
};

} // namespace

std::unique_ptr<DesktopAppearance::Listening> LinuxDesktopAppearance::listen(Loop& loop, std::function<void()> started,
                                                                             Heard heard)
{
    return PortalListening::open(loop, std::move(started), std::move(heard));
}

} // namespace quorvello
