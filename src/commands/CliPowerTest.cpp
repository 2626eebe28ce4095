/*
 * Starts the power test in the app, then asks for the power report at intervals until it tells of
 * an end or the time limit passes. Gives showPower's status for a finished test and 1 for one
 * aborted, not run or not done in time.
 */
#include "commands/CliPowerTest.h"

#include "commands/CliOutput.h"

#include <ostream>

namespace quorvello::CLI {

namespace {

using namespace std::chrono_literals;

constexpr Duration askEvery = 5s;
constexpr Duration plainLimit = 420s;
constexpr Duration detailedLimit = 1500s;

// The whole minutes the app expects the test to take, plus one: 4 for its 210 s, and when it did not say.
long long announcedMinutes(const Json& started)
{
    // The division drops the remainder, so 210 gives 3 + 1 and 240 gives 5.
    const auto seconds = jsonMember<long long>(started, "about_seconds");
    return seconds ? *seconds / 60 + 1 : 4;
}

} // namespace

int powerTest(const Invocation& call)
{
    const bool detailed = call.has("--detailed");
    const Json started = call.send("power_test", {{"screen", call.has("--screen")}, {"detailed", detailed}},
                                   defaultTimeout);
    // A start that was received but not answered also ends here, without any polling.
    if (!answered(started))
        return show(started, false, call.terminal);
    std::ostream& out = call.terminal.out;
    out << "Measuring for about " << announcedMinutes(started)
        << " min, keep the lid shut (agents keep running)…\n";
    // Shows the line before the long wait, even where output is buffered.
    out.flush();

    const Instant deadline = call.waiting.clock.steadyNow() + (detailed ? detailedLimit : plainLimit);
    while (call.waiting.clock.steadyNow() < deadline) {
        call.waiting.sleep(askEvery);
        const Json report = call.send("power", Json::object(), defaultTimeout);
        // A report without a state matches no case below, so one failed request does not end the
        // wait.
        const std::string state = jsonMember<std::string>(report, "power_test").value_or("");
        if (state == "done")
            return showPower(report, call.has("--json"), call.terminal);
        if (state.starts_with("aborted") || state == "not run yet") {
            printLine(out, "quorvello: power test " + state);
            return 1;
        }
    }
    out << "quorvello: the test didn't finish in time; run quorvello power later for results\n";
    return 1;
}

} // namespace quorvello::CLI
