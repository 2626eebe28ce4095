#include "hostlinux/SessionBusNotifications.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>

namespace quorvello {

namespace {

struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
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

} // namespace

struct SessionBusNotifications::Target {
    SessionBusNotifications& center;
    Observer observer;
};

// One observed name: its match on the bus and where its notifications go.
class SessionBusNotifications::Subscription final : public Registration {
public:
    explicit Subscription(Target target) : target_(std::make_shared<Target>(std::move(target))) {}

    std::shared_ptr<Target>& target() { return target_; }
    void setSlot(sd_bus_slot* slot) { slot_.reset(slot); }

private:
    std::shared_ptr<Target> target_;
    // Destroyed first: no signal reaches the target once the subscription goes.
    std::unique_ptr<sd_bus_slot, SlotUnref> slot_;
};

SessionBusNotifications::OnLoop::OnLoop(SessionBusNotifications& center, Loop& loop)
    : loop(loop),
      senders(center.bus_.get(), [&center] { center.deliverSoon(); }),
      drops(loop, "notifications that came faster than it could take them"),
      driver(center.bus_.get(), loop, {}, readsAtOnce)
{
}

std::unique_ptr<SessionBusNotifications> SessionBusNotifications::connect(std::optional<Duration> patience)
{
    auto bus = SessionBus::open(patience);
    if (!bus)
        return nullptr;
    return std::unique_ptr<SessionBusNotifications>(new SessionBusNotifications(std::move(bus)));
}

SessionBusNotifications::SessionBusNotifications(Bus bus) : bus_(std::move(bus)) {}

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
    auto subscription = std::make_unique<Subscription>(Target{*this, std::move(observer)});
    const auto onSignal = [](sd_bus_message* message, void* target, sd_bus_error*) {
        const auto& matched = *static_cast<std::shared_ptr<Target>*>(target);
        matched->center.arrive(message, matched);
        return 0;
    };
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_.get(), &slot, nullptr, signal.path.c_str(), signal.interface.c_str(),
                            signal.member.c_str(), onSignal, &subscription->target())
        < 0)
        return nullptr;
    subscription->setSlot(slot);
    if (!onLoop_)
        onLoop_.emplace(*this, loop);
    // Asking the bus to add the match may have read messages that the descriptor no longer announces.
    onLoop_->driver.soon();
    return subscription;
}

void SessionBusNotifications::arrive(sd_bus_message* message, const std::shared_ptr<Target>& target)
{
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender)
        return;
    // A poster over its share costs no more than this look.
    auto found = waiting_.find(sender);
    if ((found != waiting_.end() && found->second.size() >= posterLimit) || backlog_ >= backlogLimit) {
        onLoop_->drops.dropped();
        return;
    }
    const char* text = nullptr;
    if (!sd_bus_message_has_signature(message, "s") || sd_bus_message_read(message, "s", &text) < 0)
        return;
    const std::size_t size = std::strlen(text);
    if (size > largestUserInfo)
        return;
    if (backlogBytes_ + size > backlogBytesLimit) {
        onLoop_->drops.dropped();
        return;
    }
    // The question who posted it goes out now, ahead of the notification's turn.
    onLoop_->senders.verdict(sender);
    if (found == waiting_.end()) {
        found = waiting_.try_emplace(sender).first;
        turns_.push_back(sender);
    }
    found->second.push_back({target, std::string(text, size)});
    ++backlog_;
    backlogBytes_ += size;
    deliverSoon();
}

void SessionBusNotifications::deliver()
{
    deliveryDue_ = false;
    // An observer's nested loop leaves the rest to the delivery it is inside.
    if (delivering_)
        return;
    delivering_ = true;
    std::size_t taken = 0;
    // Every poster waiting for its answer from the bus is passed over once, and then the turn ends.
    for (std::size_t passed = 0; taken < deliveriesPerTurn && passed < turns_.size();) {
        // What came meanwhile is taken first, so that the bus holds nothing back behind a poster's flood.
        onLoop_->driver.process();
        if (deliverNext()) {
            ++taken;
            passed = 0;
        } else {
            ++passed;
        }
    }
    delivering_ = false;
    // The rest of the posters that are known wait for the next turn; the others for their answer.
    if (taken == deliveriesPerTurn && !turns_.empty())
        deliverSoon();
}

bool SessionBusNotifications::deliverNext()
{
    std::string sender = std::move(turns_.front());
    turns_.pop_front();
    const auto verdict = onLoop_->senders.verdict(sender);
    if (verdict == BusSenders::Verdict::asking) {
        turns_.push_back(std::move(sender));
        return false;
    }
    const auto queue = waiting_.find(sender);
    auto& arrivals = queue->second;
    if (verdict != BusSenders::Verdict::thisUser) {
        for (const Arrival& arrival : arrivals)
            backlogBytes_ -= arrival.text.size();
        backlog_ -= arrivals.size();
        waiting_.erase(queue);
        return true;
    }
    const Arrival arrival = std::move(arrivals.front());
    arrivals.pop_front();
    --backlog_;
    backlogBytes_ -= arrival.text.size();
    if (arrivals.empty())
        waiting_.erase(queue);
    else
        turns_.push_back(std::move(sender));
    if (const auto target = arrival.target.lock())
        if (const auto userInfo = JsonText::parse(arrival.text); userInfo && userInfo->is_object())
            target->observer(*userInfo);
    return true;
}

void SessionBusNotifications::deliverSoon()
{
    if (deliveryDue_)
        return;
    deliveryDue_ = true;
    onLoop_->loop.post([this, alive = std::weak_ptr(lifetime_)] {
        if (alive.lock())
            deliver();
    });
}

} // namespace quorvello
