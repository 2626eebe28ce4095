#include "hostlinux/BusSenders.h"

#include <systemd/sd-bus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quorvello {

namespace {

// Enough for every client of a busy moment; a sender forgotten is asked about again.
constexpr std::size_t answersKept = 4096;

std::optional<uid_t> peerUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

} // namespace

BusSenders::BusSenders(sd_bus* bus, std::function<void()> onAnswer)
    : bus_(bus), onAnswer_(std::move(onAnswer)), busOwner_(peerUser(sd_bus_get_fd(bus)))
{
}

BusSenders::~BusSenders() = default;

BusSenders::Verdict BusSenders::verdict(const std::string& sender)
{
    auto [found, added] = known_.try_emplace(sender, Sender{this});
    if (!added)
        return found->second.verdict;
    const auto onAnswer = [](sd_bus_message* reply, void* entry, sd_bus_error*) {
        answered(reply, *static_cast<Known::value_type*>(entry));
        return 0;
    };
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetConnectionUnixUser", onAnswer, &*found, "s",
                                 sender.c_str())
        < 0) {
        // A bus that cannot be asked vouches for nobody.
        known_.erase(found);
        return Verdict::otherUser;
    }
    found->second.question.reset(slot);
    return Verdict::asking;
}

void BusSenders::answered(sd_bus_message* reply, Known::value_type& entry)
{
    auto& [name, sender] = entry;
    BusSenders& self = *sender.owner;
    sender.verdict = self.verdictOf(reply);
    self.answeredOrder_.push_back(name);
    // Last: it ends the call that is running now.
    sender.question.reset();
    self.forgetOld();
    self.onAnswer_();
}

BusSenders::Verdict BusSenders::verdictOf(sd_bus_message* reply) const
{
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        // A poster that leaves at once, such as a shell tool, can be gone before the bus is asked about it. A bus
        // admits only the user it runs as unless it is set up otherwise, so on a bus of this user such a
        // notification counts as this user's; on any other bus it is dropped.
        const bool gone = sd_bus_error_has_name(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        return gone && busOwner_ == ::geteuid() ? Verdict::thisUser : Verdict::otherUser;
    }
    std::uint32_t uid = 0;
    return sd_bus_message_read(reply, "u", &uid) >= 0 && uid == ::geteuid() ? Verdict::thisUser
                                                                             : Verdict::otherUser;
}

void BusSenders::forgetOld()
{
    while (answeredOrder_.size() > answersKept) {
        known_.erase(answeredOrder_.front());
        answeredOrder_.pop_front();
    }
}

} // namespace quorvello
