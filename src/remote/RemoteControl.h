#pragma once

#include "core/ChangeNotice.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Loop.h"
#include "core/Observed.h"
#include "host/Registration.h"
#include "remote/PairedPhone.h"
#include "remote/RelayListener.h"
#include "remote/RemoteGuard.h"
#include "remote/RemoteSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

class AppServices;

// The phone remote: the pairing record, the relay listener that hears the paired phones' commands and runs them
// through the command table, and the connection's state for the person. The active app makes the one instance
// after its command center and notifier and keeps it for its life. Its `settings` and `status` are observable:
// views subscribe, and read them again when told of a change. Lives on the loop's thread.
class RemoteControl final : public std::enable_shared_from_this<RemoteControl>, private RelayListener::Owner {
public:
    // Runs a phone's command as the command center does and replies once.
    using Reply = std::function<void(const Json& reply)>;
    using Runner = std::function<void(const std::string& cmd, const Json& args, Reply reply)>;

    // At most this many phones are paired.
    static constexpr std::size_t mostPhones = 10;
    // The warning left while the record on disk still says on after the person turned phone control off.
    static constexpr std::string_view unsavedOffWarning =
        "Phone control is off, but Quorvello couldn't save that, so it will be on again the next time Quorvello "
        "starts.";

    // Loads the record and the guard's remembered ids, starts listening when remote control is on, and restarts the
    // listener at the engine's check-ins and whenever the computer wakes. `services` outlives the remote.
    static std::shared_ptr<RemoteControl> create(AppServices& services, Clock& clock, Loop& loop, Runner run);
    ~RemoteControl() override;
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // The live pairing record.
    const RemoteSettings& settings() const { return settings_.get(); }
    // The connection's state ("Connected", "No phone paired", "Can't reach …, retrying", or "Can't work: <why>" when
    // libcrypto or the HTTP client cannot be had) or a management refusal; nothing while remote control is off.
    const std::optional<std::string>& status() const { return status_.get(); }
    // `onChange` runs on the loop turn after `settings` or `status` changed, until the subscription ends.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changes_.subscribe(std::move(onChange));
    }

    // Stops the listener and, while remote control is on and a phone has a usable key, starts a new one.
    void start();

    // Phone management. Pairs a new phone, which turns remote control on: the phone, whose pairing link the person
    // scans; nothing when ten are paired, no key can be made or the record could not be saved (`status` tells which).
    std::optional<PairedPhone> pairNewPhone();
    // Removes the phone with that id (none: nothing is removed) and restarts; a failed save changes nothing.
    void revoke(const std::string& id);
    // Removes every phone and the cursor, and restarts; a failed save changes nothing. Remote control stays on.
    void revokeAll();
    // Turns remote control off and stops listening; the phones stay paired. Off now even when the record cannot be
    // saved, which the engine's warning then tells until a later save succeeds.
    void disable();

private:
    struct Token {
        explicit Token() = default;
    };

public:
    RemoteControl(Token, AppServices& services, Clock& clock, Loop& loop, Runner run);

private:
    // The listener's owner.
    void showStatus(const std::string& status) override;
    RemoteGuard& guardian() override { return guardian_; }
    void noteSeen(const std::string& phoneId, const std::optional<std::string>& name) override;
    void execute(const std::string& cmd, Json args, std::function<void(Json)> reply) override;

    // The status, told to the engine too.
    void setStatus(std::optional<std::string> status);
    // The status that says why phone control cannot work here (libcrypto or the HTTP client cannot be had), told to
    // the log as it first shows; nothing when it can work.
    std::optional<std::string> unworkable() const;
    // Saves a changed copy of the record; a success ends the warning of an unsaved switch-off.
    bool save(const RemoteSettings& record);
    void restartWhenOn();

    ChangeNotice changes_;
    Observed<RemoteSettings> settings_;
    Observed<std::optional<std::string>> status_;
    RemoteGuard guardian_;
    AppServices& services_;
    Clock& clock_;
    Loop& loop_;
    Runner run_;
    std::shared_ptr<RelayListener> task_;
    std::unique_ptr<Registration> wakeObserver_;
};

} // namespace quorvello
