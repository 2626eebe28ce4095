#pragma once

#include "core/Clock.h"
#include "core/Json.h"
#include "host/DistributedNotifications.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// The asking end of the request road, in the processes that want something of the running app (the command-line
// tool, the MCP server): posts one request and waits, blocking, for its reply file.
class RequestClient {
public:
    struct Waits {
        // Between two looks for the reply file.
        Duration poll = std::chrono::milliseconds(50);
        // After launching the app, before asking again.
        Duration launch = std::chrono::milliseconds(2500);
    };
    using Sleep = std::function<void(Duration)>;

    // Posts through `notifications` (none: no session bus answers, so every exchange fails at once), reads the
    // time from `clock`, and waits with `sleep` for as long as `waitClock` measures.
    RequestClient(DistributedNotifications* notifications, const Clock& clock, const Clock& waitClock, Sleep sleep,
                  Waits waits);

    // One exchange that launches nothing: posts the request under a fresh identifier, with the time when its
    // wait ends as its "deadline" (Unix seconds), and looks for its reply until then. A reply (a file that holds a
    // JSON object) is deleted and returned; nothing when none came in time, or at once without a bus. A request that
    // the app has begun to carry out by then (Wire::take) is not given up: its reply is waited for as long again.
    std::optional<Json> attempt(std::string_view cmd, const Json& args, Duration timeout) const;
    // An exchange that never fails. With no reply in time and no running app with the app's bundle identifier, it
    // launches the app in the background through "/usr/bin/open", waits and tries once more; a running app that
    // does not answer gets no second try, unless every running app started after the request was made (another
    // client launched it meanwhile): then it gets the launch's wait and is asked once more. Without a reply,
    // {"ok": false, "error": didNotAnswer}. Without a bus, at once {"ok": false, "error": noBus(<its address>)},
    // and nothing is launched: the app would have no bus either.
    Json send(std::string_view cmd, const Json& args, Duration timeout) const;

    static constexpr std::string_view didNotAnswer =
        "Quorvello didn't answer. Is it running? Open /Applications/Quorvello.app";
    // What to do when no session bus answers at `address`.
    static std::string noBus(std::string_view address);

private:
    // The reply to the request with this identifier, looked for during `wait`.
    std::optional<Json> replyWithin(std::string_view id, Duration wait) const;

    DistributedNotifications* notifications_;
    const Clock& clock_;
    const Clock& waitClock_;
    Sleep sleep_;
    Waits waits_;
};

// The requests of the command-line process: over the session bus, dated by the system clock and waited for on a
// steady one.
namespace CLI {

// How long each caller waits for a reply.
namespace Timeouts {
using namespace std::chrono_literals;
// Every command-line verb and MCP tool unless named below.
inline constexpr Duration standard = 8s;
inline constexpr Duration measure = 20s;
inline constexpr Duration snapshot = 15s;
// The MCP tool for the power report.
inline constexpr Duration powerReport = 10s;
// The run wrapper ending its hold.
inline constexpr Duration release = 4s;
// `doctor` and `rescue` asking a running app, which they must not start.
inline constexpr Duration probe = 5s;
} // namespace Timeouts

std::optional<Json> attempt(std::string_view cmd, const Json& args, Duration timeout);
Json send(std::string_view cmd, const Json& args, Duration timeout = Timeouts::standard);

} // namespace CLI

} // namespace quorvello
