#pragma once

#include "host/SessionBus.h"

#include <systemd/sd-bus.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace quorvello {

// Peers of a bus connection by their unique names, each kept from when it is added until its connection closes, as the
// bus tells (NameOwnerChanged); one that closed before the bus heard of the interest in it is let go once the bus says
// it has no owner. Nothing is waited for.
class BusPeers {
public:
    // `changed` runs, on the connection's processing, whenever a peer added before goes.
    BusPeers(sd_bus* bus, std::function<void()> changed);
    BusPeers(const BusPeers&) = delete;
    BusPeers& operator=(const BusPeers&) = delete;

    // Keeps the peer, unless it is kept already.
    void add(const std::string& name);
    void clear() { peers_.clear(); }
    bool empty() const { return peers_.empty(); }

private:
    struct Peer {
        BusPeers& owner;
        std::string name;
        // Its end, as the bus tells it.
        SessionBus::Slot end;
        // The question whether it still runs, once the bus follows its end.
        SessionBus::Slot question;
    };

    static int ended(sd_bus_message* change, void* data, sd_bus_error*);
    static int followed(sd_bus_message* answer, void* data, sd_bus_error*);
    static int answered(sd_bus_message* answer, void* data, sd_bus_error*);
    // Lets go of the peer, and tells.
    static void drop(Peer& peer);

    sd_bus* bus_;
    std::function<void()> changed_;
    std::unordered_map<std::string, Peer> peers_;
};

} // namespace quorvello
