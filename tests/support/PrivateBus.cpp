/*
 * Starts a dbus-daemon with a configuration written for the test and names its socket in the
 * environment. The members are built in the order folder, socket path, daemon, address, and each
 * needs the ones before it. Starting the daemon does not wait for it, so connect() retries until
 * the bus answers.
 */
#include "support/PrivateBus.h"

#include <chrono>
#include <thread>

namespace quorvello::testing {

namespace {

namespace fs = std::filesystem;

// The folder is open to everyone: the bus's socket and the files of a test's other users live in it.
const TempDir& openToEveryone(const TempDir& dir)
{
    // Set outright, as the mode a temporary folder is made with may shut other users out.
    // Returning the folder lets this run inside the constructor's initializer list, before the
    // configuration is written.
    fs::permissions(dir.path(), fs::perms::all);
    return dir;
}

// The limits are a session bus's, which lets one user open as many connections and queue as much as it likes.
std::string configuration(const TempDir& dir, const fs::path& socket, PrivateBus::Users users)
{
    const fs::path file = dir / "bus.conf";
    writeText(file, R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <policy context="default">)" + (users == PrivateBus::Users::everyone ? R"(
    <allow user="*"/>)" : "") + R"(
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    return file.string();
}

} // namespace

PrivateBus::PrivateBus(Users users, std::optional<fs::path> socket)
    : dir_("quorvello-bus"),
      socket_(socket.value_or(dir_ / "bus")),
      daemon_({"/usr/bin/dbus-daemon", "--nofork", "--nosyslog",
               "--config-file=" + configuration(openToEveryone(dir_), socket_, users)}),
      address_("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_.string())
{
}

PrivateBus::~PrivateBus()
{
    // The socket may lie outside `dir_`, whose removal would then miss it. A socket already gone
    // is no error.
    std::error_code ignored;
    fs::remove(socket_, ignored);
}

std::unique_ptr<SessionBusNotifications> PrivateBus::connect() const
{
    // Up to 1000 tries with 10 ms between them: about ten seconds, besides the time the tries
    // take.
    for (int tries = 0; tries < 1000; ++tries) {
        if (auto bus = SessionBusNotifications::connect())
            return bus;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

} // namespace quorvello::testing
