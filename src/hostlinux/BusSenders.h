#pragma once

#include "host/SessionBus.h"

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quorvello {

// Which user posted the messages of a bus connection, asked of the bus without waiting for the answer, so that many
// questions are on their way at once. The bus is asked once per sender (it never gives a unique name twice) and its
// answers are kept for the most recent senders.
class BusSenders {
public:
    enum class Verdict { asking, thisUser, otherUser };

    // The answers arrive on `bus` while it is processed; `onAnswer` runs there whenever one has come.
    BusSenders(sd_bus* bus, std::function<void()> onAnswer);
    ~BusSenders();
    BusSenders(const BusSenders&) = delete;
    BusSenders& operator=(const BusSenders&) = delete;

    // What is known of the sender so far; the first look asks the bus.
    Verdict verdict(const std::string& sender);

private:
    struct Sender {
        BusSenders* owner;
        Verdict verdict = Verdict::asking;
        // The question on its way; gone once answered.
        SessionBus::Slot question = nullptr;
    };
    using Known = std::unordered_map<std::string, Sender>;

    // Stores the bus's answer about the sender in this entry of `known_`.
    static void answered(sd_bus_message* reply, Known::value_type& entry);
    // A poster that left before it was asked about counts as this user's only on a bus of this user.
    Verdict verdictOf(sd_bus_message* reply) const;
    // Forgets the oldest answers beyond the ones kept.
    void forgetOld();

    sd_bus* bus_;
    std::function<void()> onAnswer_;
    // The user the bus itself runs as, from the socket's peer.
    std::optional<uid_t> busOwner_;
    Known known_;
    // The senders answered, oldest first.
    std::deque<std::string> answeredOrder_;
};

} // namespace quorvello
