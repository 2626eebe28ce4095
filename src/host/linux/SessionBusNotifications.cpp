#include "host/linux/SessionBusNotifications.h"

#include <systemd/sd-bus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
public:
    BusError() = default;
    ~BusError() { sd_bus_error_free(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    sd_bus_error* get() { return &error_; }

private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Where a notification travels on the bus.
struct Signal {
    std::string path;
    std::string interface;
    std::string member;
};

// "a.b.C.member" is the member "member" of "a.b.C" at "/a/b/C". The bus checks each part when it is used.
Signal signalFor(std::string_view name)
{
    const auto dot = name.rfind('.');
    Signal signal;
    signal.interface = std::string(name.substr(0, dot == std::string_view::npos ? 0 : dot));
    signal.member = std::string(name.substr(dot == std::string_view::npos ? 0 : dot + 1));
    signal.path = "/" + signal.interface;
    std::replace(signal.path.begin(), signal.path.end(), '.', '/');
    return signal;
}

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
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
            return false;
    }
}

std::optional<uid_t> peerUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

} // namespace

// One observed name: its match on the bus and where its notifications go.
class SessionBusNotifications::Subscription final : public Registration {
public:
    struct Target {
        SessionBusNotifications& center;
        Loop& loop;
        Observer observer;
    };

    explicit Subscription(Target target) : target_(std::make_shared<Target>(std::move(target))) {}

    std::shared_ptr<Target>& target() { return target_; }
    void setSlot(sd_bus_slot* slot) { slot_.reset(slot); }

private:
    std::shared_ptr<Target> target_;
    // Destroyed first: no signal reaches the target once the subscription goes.
    std::unique_ptr<sd_bus_slot, SlotUnref> slot_;
};

void SessionBusNotifications::BusCloser::operator()(sd_bus* bus) const
{
    sd_bus_flush_close_unref(bus);
}

std::string SessionBusNotifications::address()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    return "unix:path=/run/user/" + std::to_string(::geteuid()) + "/bus";
}

std::unique_ptr<SessionBusNotifications> SessionBusNotifications::connect(std::optional<Duration> patience)
{
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0)
        return nullptr;
    Bus bus(raw);
    const std::string where = address();
    if (sd_bus_set_address(raw, where.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0)
        return nullptr;
    // Waits for the bus's greeting: a bus that turns this user away, or does not answer in time, counts as no bus.
    if (patience && !greeted(raw, std::chrono::steady_clock::now() + *patience)) {
        sd_bus_close(raw);   // so that closing it does not wait for the greeting all the same
        return nullptr;
    }
    const char* uniqueName = nullptr;
    if (sd_bus_get_unique_name(raw, &uniqueName) < 0)
        return nullptr;
    return std::unique_ptr<SessionBusNotifications>(new SessionBusNotifications(std::move(bus)));
}

SessionBusNotifications::SessionBusNotifications(Bus bus)
    : bus_(std::move(bus)), busOwner_(peerUser(sd_bus_get_fd(bus_.get())))
{
}

SessionBusNotifications::~SessionBusNotifications() = default;

bool SessionBusNotifications::post(std::string_view name, const Json& userInfo)
{
    const Signal signal = signalFor(name);
    const std::string text = JsonText::compact(userInfo);
    return sd_bus_emit_signal(bus_.get(), signal.path.c_str(), signal.interface.c_str(), signal.member.c_str(), "s",
                              text.c_str()) >= 0
        && sd_bus_flush(bus_.get()) >= 0;
}

std::unique_ptr<Registration>
SessionBusNotifications::observe(std::string_view name, Loop& loop, Observer observer)
{
    const Signal signal = signalFor(name);
    auto subscription = std::make_unique<Subscription>(Subscription::Target{*this, loop_ ? *loop_ : loop,
                                                                            std::move(observer)});
    const auto onSignal = [](sd_bus_message* message, void* target, sd_bus_error*) {
        deliver(message, target);
        return 0;
    };
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_.get(), &slot, nullptr, signal.path.c_str(), signal.interface.c_str(),
                            signal.member.c_str(), onSignal, &subscription->target())
        < 0)
        return nullptr;
    subscription->setSlot(slot);
    if (!loop_) {
        loop_ = &loop;
        watch_ = loop.watch(sd_bus_get_fd(bus_.get()), [this] { dispatch(); });
    }
    // Asking the bus to add the match may have read messages that the descriptor no longer announces.
    catchUp_ = ScopedTask(loop_->after(0s, [this] { dispatch(); }));
    return subscription;
}

void SessionBusNotifications::deliver(sd_bus_message* message, void* subscription)
{
    const auto& target = *static_cast<std::shared_ptr<Subscription::Target>*>(subscription);
    const char* text = nullptr;
    if (!sd_bus_message_has_signature(message, "s") || sd_bus_message_read(message, "s", &text) < 0)
        return;
    auto userInfo = JsonText::parse(text);
    if (!userInfo || !userInfo->is_object() || !target->center.fromThisUser(message))
        return;
    target->loop.post([weak = std::weak_ptr(target), userInfo = std::move(*userInfo)] {
        if (auto alive = weak.lock())
            alive->observer(userInfo);
    });
}

bool SessionBusNotifications::fromThisUser(sd_bus_message* message) const
{
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender)
        return false;
    BusError error;
    sd_bus_message* reply = nullptr;
    const int asked = sd_bus_call_method(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "GetConnectionUnixUser", error.get(), &reply, "s",
                                         sender);
    const Message owned(reply);
    if (asked >= 0) {
        std::uint32_t uid = 0;
        return sd_bus_message_read(reply, "u", &uid) >= 0 && uid == ::geteuid();
    }
    // A poster that leaves at once, such as a shell tool, can be gone before the bus is asked about it. A bus
    // admits only the user it runs as unless it is set up otherwise, so on a bus of this user such a notification
    // counts as this user's; on any other bus it is dropped.
    return sd_bus_error_has_name(error.get(), SD_BUS_ERROR_NAME_HAS_NO_OWNER) && busOwner_ == ::geteuid();
}

void SessionBusNotifications::dispatch()
{
    int processed = 0;
    while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (processed < 0)
        watch_.reset();   // the connection is gone: nothing more arrives
}

} // namespace quorvello
