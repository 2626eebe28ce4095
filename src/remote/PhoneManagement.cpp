// The phone remote's management of its pairing record: pairing, revoking, switching off, and noting the phones
// that sent commands.
#include "remote/RemoteControl.h"

#include "core/Uuid.h"
#include "menubar/AppServices.h"
#include "remote/RemoteCursor.h"

#include <algorithm>

namespace quorvello {

namespace {

// A phone whose commands are not seen again within this many seconds has its time written anew.
constexpr double seenWriteInterval = 60;

} // namespace

// Works on a copy of the record, so a failed save leaves the phones in memory as they were. Each
// failure leaves its reason in status_.
std::optional<PairedPhone> RemoteControl::pairNewPhone()
{
    if (settings().phones.size() >= mostPhones) {
        status_ = "10 phones are paired; revoke one first";
        return std::nullopt;
    }
    if (auto why = unworkable()) {
        status_ = std::move(*why);
        return std::nullopt;
    }
    auto key = RemoteCrypto::newKey();
    RemoteSettings copy = settings();
    copy.enabled = true;
    const PairedPhone phone{Uuid::shortId(), "New phone", key.value_or(""), unixSeconds(clock_.now()), std::nullopt};
    copy.phones.push_back(phone);
    // The missing key is tested before save(), so the empty text put in its place above is never
    // stored.
    if (!key || !save(copy)) {
        status_ = "Couldn't save the pairing key";
        return std::nullopt;
    }
    settings_ = std::move(copy);
    start();
    return phone;
}

// The phone stays paired when the save fails. An id that no phone has still saves the record and
// calls start().
void RemoteControl::revoke(const std::string& id)
{
    RemoteSettings copy = settings();
    std::erase_if(copy.phones, [&](const PairedPhone& phone) { return phone.id == id; });
    if (!save(copy))
        return;
    settings_ = std::move(copy);
    start();
}

void RemoteControl::revokeAll()
{
    RemoteSettings copy = settings();
    copy.phones.clear();
    if (!save(copy))
        return;
    settings_ = std::move(copy);
    // A RelayListener reads the cursor when it is constructed, so the cursor is removed before
    // start().
    RemoteCursor::remove();
    start();
}

// Unlike pairing and revoking, this changes the record in memory before saving, so a failed save
// only adds a warning and the remote is still switched off for this run.
void RemoteControl::disable()
{
    settings_.modify([](RemoteSettings& record) { record.enabled = false; });
    if (!save(settings()))
        services_.setWarning(std::string(unsavedOffWarning));
    task_.reset();
    setStatus(std::nullopt);
}

void RemoteControl::noteSeen(const std::string& phoneId, const std::optional<std::string>& name)
{
    const auto& phones = settings().phones;
    const auto found = std::ranges::find(phones, phoneId, &PairedPhone::id);
    if (found == phones.end())
        return;
    // Copied because the assignment to settings_ below replaces the record that `found` points
    // into.
    const PairedPhone old = *found;
    const auto index = found - phones.begin();
    const double now = unixSeconds(clock_.now());
    RemoteSettings copy = settings();
    copy.phones[index].lastSeen = now;
    if (name)
        copy.phones[index].name = *name;
    settings_ = copy;
    // Memory takes the new time with each command, the disk less often: with the same name, a
    // command 60 seconds after the previous one is not written, one 61 seconds after is. A changed
    // name is written at once.
    const bool sameName = !name || *name == old.name;
    if (!(sameName && old.lastSeen && now - *old.lastSeen <= seenWriteInterval))
        save(copy);
}

} // namespace quorvello
