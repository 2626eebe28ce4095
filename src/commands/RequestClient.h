#pragma once

#include "core/Clock.h"
#include "core/Json.h"
#include "host/DistributedNotifications.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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
        // After its own wait, the longest a client waits on for the reply to a request that the app has taken,
        // while the app's heartbeat shows it alive.
        Duration taken = std::chrono::seconds(30);
    };
    using Sleep = std::function<void(Duration)>;

    // Posts through `notifications` (none: no session bus answers, so every exchange fails at once), reads the
    // time written into requests from `clock`, measures its waits on `steady` and waits with `sleep`.
    RequestClient(DistributedNotifications* notifications, const Clock& clock, const SteadyClock& steady, Sleep sleep,
                  Waits waits);

    // One exchange that launches nothing: posts the request under a fresh identifier, with the time when its
    // wait ends as its "deadline" (Unix seconds), and looks for its reply until then. A reply (a file that holds a
    // JSON object) is deleted and returned; nothing when none came in time, or at once without a bus. A request that
    // the app has begun to carry out by then (Wire::take) is not given up: its reply is waited for while the app's
    // heartbeat shows it alive, for Waits::taken at most, and without it the exchange gives received(): whether the
    // app stopped running meanwhile is told by its heartbeat and its lock, as for send().
    std::optional<Json> attempt(std::string_view cmd, const Json& args, Duration timeout) const;
    // An exchange that never fails. With no reply in time and no running app with the app's bundle identifier, it
    // launches the app in the background through "/usr/bin/open", waits and tries once more; a running app that
    // does not answer gets no second try, unless every running app started after the request was made (another
    // client launched it meanwhile): then it gets the launch's wait and is asked once more. Without a reply,
    // {"ok": false, "error": didNotAnswer}, or, while the app runs (its heartbeat, its lock), couldNotAnswer. Without
    // a bus, at once {"ok": false, "error": noBus(<its address>)}, and nothing is launched: the app would have no bus
    // either.
    Json send(std::string_view cmd, const Json& args, Duration timeout) const;

    static constexpr std::string_view didNotAnswer =
        "Quorvello didn't answer. Is it running? Open /Applications/Quorvello.app";
    // What to do when no session bus answers at `address`.
    static std::string noBus(std::string_view address);
    // Why an app that runs may not have answered: it could not write to its folder, for `why` when the client found
    // it so, else perhaps.
    static std::string couldNotAnswer(std::error_code why);
    // What the client gives for a request `cmd` that the app took but did not answer in time: no failure, since it
    // may have been carried out, or may still be, nor success. {"pending": true, "message": <what to tell>}, without
    // "ok". The message says what is known: that the app stopped running before it answered (`stopped`), or that
    // it has not answered yet; for "status", which changes nothing, only that.
    static Json received(std::string_view cmd, bool stopped);
    static bool isReceived(const Json& reply);

private:
    // A reply, or nothing and, when the client could not write to the reply folder, why.
    struct Exchange {
        std::optional<Json> reply;
        std::error_code folderProblem;
    };
    Exchange exchange(std::string_view cmd, const Json& args, Duration timeout) const;
    // The reply to the request with this identifier, looked for until `deadline`, and only while `awaited` holds.
    std::optional<Json> replyBefore(std::string_view id, Instant deadline,
                                    const std::function<bool()>& awaited = [] { return true; }) const;
    // The failure reply when nothing answered: why, as far as the client can tell.
    static Json unanswered(std::error_code folderProblem);

    DistributedNotifications* notifications_;
    const Clock& clock_;
    const SteadyClock& steady_;
    Sleep sleep_;
    Waits waits_;
};

// The requests of the command-line process: over the session bus, on the system clock.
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
