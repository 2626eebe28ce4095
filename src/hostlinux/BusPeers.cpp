#include "hostlinux/BusPeers.h"

#include <systemd/sd-bus.h>

#include <utility>

namespace quorvello {

BusPeers::BusPeers(sd_bus* bus, std::function<void()> changed) : bus_(bus), changed_(std::move(changed)) {}

void BusPeers::add(const std::string& name)
{
    auto [found, added] = peers_.try_emplace(name, Peer{*this, name, nullptr, nullptr});
    if (!added)
        return;
    sd_bus_slot* end = nullptr;
    // One whose end cannot be followed is not kept.
    if (sd_bus_add_match_async(bus_, &end, SessionBus::ownerChanges(name).c_str(), ended, followed, &found->second)
        < 0) {
        peers_.erase(found);
        return;
    }
    found->second.end.reset(end);
}

int BusPeers::ended(sd_bus_message* change, void* data, sd_bus_error*)
{
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(change, "sss", &name, &before, &after) >= 0 && !(after && *after))
        drop(*static_cast<Peer*>(data));
    return 0;
}

int BusPeers::followed(sd_bus_message* answer, void* data, sd_bus_error*)
{
    Peer& peer = *static_cast<Peer*>(data);
    if (sd_bus_message_is_method_error(answer, nullptr)) {
        drop(peer);
        return 0;
    }
    // It may have gone before the bus followed its end.
    sd_bus_slot* question = nullptr;
    if (sd_bus_call_method_async(sd_bus_message_get_bus(answer), &question, "org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", answered, &peer,
                                 "s", peer.name.c_str())
        < 0) {
        drop(peer);
        return 0;
    }
    peer.question.reset(question);
    return 0;
}

int BusPeers::answered(sd_bus_message* answer, void* data, sd_bus_error*)
{
    Peer& peer = *static_cast<Peer*>(data);
    if (sd_bus_message_is_method_error(answer, nullptr))
        drop(peer);
    else
        peer.question.reset();   // last: it ends the call that runs now
    return 0;
}

void BusPeers::drop(Peer& peer)
{
    BusPeers& owner = peer.owner;
    const std::string name = peer.name;
    // Ends the match or the call that runs now, which the bus library holds until it returns.
    owner.peers_.erase(name);
    if (owner.changed_)
        owner.changed_();
}

} // namespace quorvello
