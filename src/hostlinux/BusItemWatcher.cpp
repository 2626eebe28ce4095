// The item's watcher: asked whether it has a panel, then asked to take the item in, again whenever one comes and
// whenever it tells of a panel coming or going.
#include "hostlinux/BusItem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvello {

namespace {

constexpr const char* watcher = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
// How long a question to the watcher waits for its answer, in microseconds: a watcher answers in milliseconds, and one
// that never does leaves the item asking no longer than this.
constexpr std::uint64_t watcherPatience = 3'000'000;

// The watcher's notices that a panel came to it or went.
std::string hostChanges(std::string_view member)
{
    return std::string("type='signal',sender='") + watcher + "',path='" + watcherPath + "',interface='" + watcher
        + "',member='" + std::string(member) + "'";
}

} // namespace

bool BusItem::serveWatcher()
{
    sd_bus* bus = bus_.get();
    const auto installed = [](sd_bus_message*, void*, sd_bus_error*) { return 0; };
    const auto onOwner = [](sd_bus_message* change, void* data, sd_bus_error*) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (sd_bus_message_read(change, "sss", &name, &before, &after) >= 0 && std::string_view(name) == watcher) {
            if (after && *after)
                of(data).enrol();
            else
                of(data).forget();
        }
        return 0;
    };
    const auto onHost = [](sd_bus_message*, void* data, sd_bus_error*) {
        of(data).askForPanel();
        return 0;
    };
    const auto match = [&](const std::string& rule, sd_bus_message_handler_t handler) {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_match_async(bus, &slot, rule.c_str(), handler, installed, this) < 0)
            return false;
        matches_.emplace_back(slot);
        return true;
    };
    // The matches before the first registration: a watcher that starts in between is heard of.
    return match(SessionBus::ownerChanges(watcher), onOwner)
        && match(hostChanges("StatusNotifierHostRegistered"), onHost)
        && match(hostChanges("StatusNotifierHostUnregistered"), onHost)
        && sd_bus_request_name_async(bus, nullptr, name_.c_str(), 0, nullptr, nullptr) >= 0;
}

void BusItem::enrol()
{
    enrolled_ = false;
    registration_.reset();
    askForPanel();
}

void BusItem::askForPanel()
{
    const auto answered = [](sd_bus_message* answer, void* data, sd_bus_error*) {
        int panel = 0;
        const bool read = !sd_bus_message_is_method_error(answer, nullptr)
                          && sd_bus_message_read(answer, "v", "b", &panel) >= 0;
        BusItem& item = of(data);
        if (const char* sender = sd_bus_message_get_sender(answer))
            item.watcherName_ = sender;
        item.watcher_ = read && panel ? Panel::shows : Panel::none;
        item.update();
        if (!item.enrolled_) {
            item.enrolled_ = true;
            // Once the app was told.
            item.later([&item] { item.registerItem(); });
        }
        return 0;
    };
    watcher_ = Panel::asking;
    update();
    SessionBus::Message call = toWatcher("org.freedesktop.DBus.Properties", "Get");
    // A question that cannot go out leaves no answer to wait for.
    if (!call || sd_bus_message_append(call.get(), "ss", watcher, "IsStatusNotifierHostRegistered") < 0
        || !ask(question_, std::move(call), answered))
        forget();
}

void BusItem::registerItem()
{
    // Gone from the watcher meanwhile, or registered with it already.
    if (!enrolled_ || registration_)
        return;
    const auto registered = [](sd_bus_message* answer, void* data, sd_bus_error*) {
        if (sd_bus_message_is_method_error(answer, nullptr))
            of(data).forget();
        return 0;
    };
    SessionBus::Message call = toWatcher(watcher, "RegisterStatusNotifierItem");
    if (!call || sd_bus_message_append(call.get(), "s", name_.c_str()) < 0
        || !ask(registration_, std::move(call), registered))
        forget();
}

SessionBus::Message BusItem::toWatcher(const char* interface, const char* member)
{
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus_.get(), &raw, watcher, watcherPath, interface, member) < 0)
        return nullptr;
    SessionBus::Message call(raw);
    if (sd_bus_message_set_auto_start(raw, 0) < 0)
        return nullptr;
    return call;
}

bool BusItem::ask(SessionBus::Slot& pending, SessionBus::Message call, sd_bus_message_handler_t answered)
{
    pending.reset();
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_async(bus_.get(), &slot, call.get(), answered, this, watcherPatience) < 0)
        return false;
    pending.reset(slot);
    driver_->soon();
    return true;
}

void BusItem::forget()
{
    question_.reset();
    registration_.reset();
    enrolled_ = false;
    readers_.clear();
    watcher_ = Panel::none;
    update();
}

} // namespace quorvello
