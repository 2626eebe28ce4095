/*
 * Drives the life of the phone listener: creation, check-ins and wakes all lead to `start` while
 * the record says on. `start` drops the running listener, then tests the switch, the phones' keys
 * and the needed libraries in that order, and stops at the first obstacle with a status to match.
 * In the other direction, a command from the listener goes to `run_`, and its answer comes back
 * through `execute` with the panel state added.
 */
#include "remote/RemoteControl.h"

#include "core/Crypto.h"
#include "host/Host.h"
#include "host/SystemLog.h"
#include "menubar/AppServices.h"

namespace quorvello {

std::shared_ptr<RemoteControl> RemoteControl::create(AppServices& services, Clock& clock, Loop& loop, Runner run)
{
    // `start` waits until the shared pointer exists, because `weak_from_this`, which `execute`
    // relies on, gives nothing inside the constructor.
    auto remote = std::make_shared<RemoteControl>(Token{}, services, clock, loop, std::move(run));
    if (remote->settings().enabled)
        remote->start();
    // Both callbacks hold the remote weakly, so being registered does not keep it alive.
    const std::weak_ptr<RemoteControl> weak = remote;
    services.setOnCheckIn([weak] {
        if (auto self = weak.lock())
            self->restartWhenOn();
    });
    remote->wakeObserver_ = Host::current().systemPower->watchWorkspace(
        loop, [] {},
        [weak] {
            if (auto self = weak.lock())
                self->restartWhenOn();
        });
    return remote;
}

RemoteControl::RemoteControl(Token, AppServices& services, Clock& clock, Loop& loop, Runner run)
    : changes_(loop), settings_(changes_, RemoteSettings::load(clock.now())), status_(changes_),
      guardian_(RemoteGuard::load()), services_(services), clock_(clock), loop_(loop), run_(std::move(run))
{
}

RemoteControl::~RemoteControl()
{
    task_.reset();
    services_.setOnCheckIn(nullptr);
}

void RemoteControl::restartWhenOn()
{
    if (settings().enabled)
        start();
}

void RemoteControl::start()
{
    task_.reset();
    if (!settings().enabled) {
        setStatus(std::nullopt);
        return;
    }
    const std::vector<PairedPhone> usable = settings().usable();
    if (usable.empty()) {
        setStatus("No phone paired");
        return;
    }
    if (auto why = unworkable()) {
        setStatus(std::move(*why));
        return;
    }
    std::vector<RelayListener::Entry> phones;
    for (const PairedPhone& phone : usable) {
        // Dereferencing needs no check here: `usable` returns only phones whose key decodes.
        const RemoteCrypto::Key key = *phone.keyData();
        phones.push_back({phone.id, key, RemoteCrypto::topics(key)});
    }
    task_ = RelayListener::start(*this, clock_, loop_, settings().server, phones);
}

std::optional<std::string> RemoteControl::unworkable() const
{
    auto why = Crypto::unavailable();
    if (!why)
        why = Host::current().urlSession->unavailable();
    if (!why)
        return std::nullopt;
    std::string status = "Can't work: " + *why;
    // The current status doubles as the memory of what was logged. `start` stores the returned
    // text right after, so the next restart with the same reason logs nothing.
    if (status_.get() != status)
        SystemLog::write("Quorvello: phone control can't work: " + *why);
    return status;
}

void RemoteControl::setStatus(std::optional<std::string> status)
{
    status_ = status;
    services_.setRemoteStatus(std::move(status));
}

void RemoteControl::showStatus(const std::string& status)
{
    setStatus(status);
}

// The reply is shaped when the command replies, so that the snapshot shows the command's effect.
void RemoteControl::execute(const std::string& cmd, Json args, std::function<void(Json)> reply)
{
    auto once = std::make_shared<std::function<void(Json)>>(std::move(reply));
    run_(cmd, args, [weak = weak_from_this(), once, cmd](const Json& answer) {
        auto self = weak.lock();
        if (!self || !*once)
            return;
        // Emptying the shared callback before using it makes a second answer to the same command
        // return above.
        const auto reply = std::exchange(*once, nullptr);
        Json panel = cmd == "schema" ? Json::object() : self->services_.panelJSON();
        reply(RemoteCrypto::phoneReply(answer, std::move(panel), cmd));
    });
}

bool RemoteControl::save(const RemoteSettings& record)
{
    if (!record.save(clock_.now()))
        return false;
    // Only this record's own warning is cleared; a warning about something else stays.
    if (services_.warning() == unsavedOffWarning)
        services_.setWarning(std::nullopt);
    return true;
}

} // namespace quorvello
