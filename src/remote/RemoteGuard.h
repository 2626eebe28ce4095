#pragma once

#include "core/Clock.h"

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// Decides whether a phone's command that opened correctly may run: its id must be new, its send time near the
// Mac's clock, and at most 30 commands pass in any minute. One guard serves every phone.
struct RemoteGuard {
    // The ids accepted during the last 10,860 seconds, with the time each was accepted; kept in remote-seen.json.
    std::map<std::string, Time, std::less<>> seen;
    // The acceptance times of the last 60 seconds, oldest first.
    std::deque<Time> recent;

    // Nothing when the command is accepted, which records it; otherwise the refusal sent to the phone ("bad id",
    // "too old or from the future (check the phone's clock)", "already handled" or "too many commands, wait a
    // minute"), which records nothing. `t` is the phone's send time in Unix seconds, `maxAge` the largest age in
    // seconds that the command may have.
    std::optional<std::string> check(double t, std::string_view id, double maxAge, Time now);

    static std::filesystem::path file();
    // A guard with the ids of remote-seen.json; none when the file is missing or is not an object of numbers.
    static RemoteGuard load();
    // Writes `seen` to remote-seen.json durably; false when that fails.
    bool save() const;
};

} // namespace quorvello
