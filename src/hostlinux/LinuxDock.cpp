/*
 * Serves an app's answers to the Dock over the session bus and records the app's activation policy
 * in the machine's state. The endpoint that serve() returns holds a connection, an object with
 * three methods and a name made from the process id. A BusDriver reads the connection on the loop;
 * sd-bus then calls the static function that the vtable names, which finds its endpoint through
 * the data pointer and runs the matching answer. Destroying the endpoint ends the service.
 */
#include "hostlinux/LinuxServices.h"

#include "host/ProcFs.h"
#include "host/SessionBus.h"
#include "hostlinux/BusDriver.h"
#include "machine/Applications.h"
#include "machine/DockLink.h"
#include "machine/Machine.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <optional>

namespace quorvello {

namespace {

// The app's end of the machine's Dock: its own connection to the session bus, under the name of its process, with
// the Dock's object, read on the loop.
class DockEndpoint final : public Registration {
public:
    static std::unique_ptr<DockEndpoint> open(Loop& loop, Dock::Answers answers)
    {
        auto bus = SessionBus::open();
        if (!bus)
            return nullptr;
        std::unique_ptr<DockEndpoint> endpoint(new DockEndpoint(std::move(bus), std::move(answers)));
        sd_bus* raw = endpoint->bus_.get();
        const std::string name = DockLink::busName(::getpid());
        // The object is there before the name is, so that whoever finds the name can call the
        // methods at once. With no flags, a name that another connection owns is neither taken
        // over nor waited for: the request fails and no endpoint is opened.
        if (sd_bus_add_object_vtable(raw, &endpoint->slot_, DockLink::objectPath, DockLink::interface, vtable,
                                     endpoint.get())
                < 0
            || sd_bus_request_name(raw, name.c_str(), 0) < 0)
            return nullptr;
        endpoint->driver_.emplace(raw, loop);
        // Requesting the name may have read calls that the descriptor no longer announces.
        endpoint->driver_->soon();
        return endpoint;
    }

    // Runs before the members are destroyed, so the object is withdrawn while its connection still
    // exists. The slot is null if adding the object failed, which the call accepts.
    ~DockEndpoint() override { sd_bus_slot_unref(slot_); }

private:
    DockEndpoint(SessionBus::Connection bus, Dock::Answers answers)
        : bus_(std::move(bus)), answers_(std::move(answers))
    {
    }

    static DockEndpoint& of(void* data) { return *static_cast<DockEndpoint*>(data); }

    static int reopen(sd_bus_message* call, void* data, sd_bus_error*)
    {
        // Without an answer set, the caller still gets its empty reply and is not left waiting.
        if (of(data).answers_.reopen)
            of(data).answers_.reopen();
        return sd_bus_reply_method_return(call, "");
    }

    static int menu(sd_bus_message* call, void* data, sd_bus_error*)
    {
        const auto items = of(data).answers_.menu ? of(data).answers_.menu() : std::nullopt;
        // The text "null" covers both an app that set no menu answer and one whose answer gave
        // nothing.
        const std::string text = items ? DockLink::menuJson(*items).dump() : "null";
        return sd_bus_reply_method_return(call, "s", text.c_str());
    }

    static int choose(sd_bus_message* call, void* data, sd_bus_error*)
    {
        const char* title = nullptr;
        // A negative number returned from a handler makes sd-bus reply with that error. The title
        // read here belongs to the message and lasts no longer than it.
        if (const int read = sd_bus_message_read(call, "s", &title); read < 0)
            return read;
        const auto refused = of(data).answers_.choose ? of(data).answers_.choose(title)
                                                      : std::optional<std::string>("there is no menu");
        // An empty text tells the caller that nothing was refused; otherwise it is the reason.
        return sd_bus_reply_method_return(call, "s", refused.value_or("").c_str());
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Reopen", "", "", reopen, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Menu", "", "s", menu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Choose", "s", "s", choose, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    SessionBus::Connection bus_;
    Dock::Answers answers_;
    sd_bus_slot* slot_ = nullptr;
    // Declared last and so destroyed first, before the connection it drives.
    std::optional<BusDriver> driver_;
};

} // namespace

std::unique_ptr<Registration> LinuxDock::serve(Loop& loop, Answers answers)
{
    return DockEndpoint::open(loop, std::move(answers));
}

bool LinuxDock::setActivationPolicy(RunningApps::ActivationPolicy policy)
{
    const Machine machine = Machine::current();
    const pid_t self = ::getpid();
    // A process id can be used again later; together with the start time it names this process
    // alone.
    const auto start = ProcFs::startTime(self);
    if (!machine.exists() || !start)
        return false;
    bool recorded = false;
    const auto changed =
        machine.update([&](MachineState& state) { recorded = Applications::setPolicy(state, self, *start, policy); });
    // An update that went through is not enough: setPolicy() must have reported success as well.
    return changed.has_value() && recorded;
}

} // namespace quorvello
