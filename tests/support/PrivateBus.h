#pragma once

#include "hostlinux/SessionBusNotifications.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace quorvello::testing {

// A session bus of the test's own, named by DBUS_SESSION_BUS_ADDRESS while it lives, so that tests running at the
// same time never hear each other's notifications. A bus for `Users::everyone` lets every user in, as a bus set
// up that way would; otherwise only the test's user, as a session bus does. Its socket is in its own folder unless
// the test names another place. It starts the standard session services on demand, as a desktop's bus does (the
// accessibility bus among them).
class PrivateBus {
public:
    enum class Users { own, everyone };

    explicit PrivateBus(Users users = Users::own, std::optional<std::filesystem::path> socket = std::nullopt);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // A folder that every user can reach and write to.
    const TempDir& dir() const { return dir_; }
    // A new connection, once the bus has come up; nothing when it does not.
    std::unique_ptr<SessionBusNotifications> connect() const;
    // The bus's own process, which a test may stop and resume.
    const ChildProcess& daemon() const { return daemon_; }

private:
    TempDir dir_;
    std::filesystem::path socket_;
    ChildProcess daemon_;
    ScopedEnv address_;
};

} // namespace quorvello::testing
