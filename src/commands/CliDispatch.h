#pragma once

#include "core/Clock.h"
#include "core/Json.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The command-line tool `quorvello`: the app's own executable, started through a link of that name or with "cli"
// as its first argument. It holds no engine; it reaches the running app only through requests.
namespace quorvello::CLI {

// The standard streams of one run.
struct Terminal {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Sends one request to the running app and gives its reply, an object; when nothing answers, the failure reply
// {"ok": false, "error": ...}. It never fails.
using Sender = std::function<Json(const std::string& cmd, const Json& args, std::chrono::seconds timeout)>;
// One exchange with the running app that never launches it: its reply, or nothing when none came in time.
using Attempt =
    std::function<std::optional<Json>(const std::string& cmd, const Json& args, std::chrono::seconds timeout)>;

// How a verb that waits in the tool itself tells the time and pauses: a steady clock (a step of the system clock
// neither lengthens nor cuts a wait) and the system's sleep, unless a test gives its own.
struct Waiting {
    const Clock& clock;
    std::function<void(Duration)> sleep;

    static const Waiting& system();
};

// How long a verb waits for its reply unless it says otherwise.
inline constexpr std::chrono::seconds defaultTimeout{8};

// One verb and the words after it, as the dispatch hands them to the verb's work.
struct Invocation {
    std::string_view verb;
    std::span<const std::string> words;
    const Sender& send;
    const Attempt& attempt;
    Terminal& terminal;
    const Waiting& waiting;

    // The word at `index` after the verb, or nothing past the last one.
    std::optional<std::string_view> word(std::size_t index) const;
    // Whether any word is exactly `option` ("--json", "--detailed", ...).
    bool has(std::string_view option) const;
};

// Whether this process is the command-line tool. `arguments` are the process's arguments, argument zero (the path
// it was started by) first; a process without any is the app.
bool shouldRun(std::span<const std::string> arguments);
// Runs the verb that the arguments name and gives the process's exit status: 0, 1 for a failed reply, 2 for a
// usage error or an unknown verb, or what a verb doing its own work returns.
int main(std::span<const std::string> arguments, const Sender& send, const Attempt& attempt, Terminal& terminal,
         const Waiting& waiting = Waiting::system());

} // namespace quorvello::CLI
