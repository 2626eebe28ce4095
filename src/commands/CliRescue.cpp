#include "commands/CliRescue.h"

#include "agents/AutoApprove.h"
#include "commands/CliChanges.h"
#include "commands/CliOutput.h"
#include "commands/RequestClient.h"
#include "commands/WatchdogRun.h"

#include <exception>
#include <ostream>
#include <thread>

namespace quorvello::CLI {

namespace {

using namespace std::chrono_literals;

// How often, and how far apart, rescue looks whether the app has gone after asking it to quit.
constexpr int quitChecks = 50;
constexpr auto quitCheckPause = 100ms;

// Asks the app to quit and waits for it to go, a while at most.
void quitApp(const Invocation& call)
{
    call.attempt("quit", Json::object(), std::chrono::duration_cast<std::chrono::seconds>(Timeouts::probe));
    for (int check = 0; check < quitChecks && appRuns(); ++check)
        std::this_thread::sleep_for(quitCheckPause);
}

// Turns "Approve everything" off, unless it is already, and says it is off only when its record is gone.
void turnApproveOff(std::ostream& out)
{
    try {
        AutoApprove::turnOff();
    } catch (const std::exception& error) {
        printLine(out, std::string("Couldn't turn Approve everything off: ") + error.what());
        return;
    }
    if (!AutoApprove::isOn())
        out << "Approve everything is off: Claude Code and Codex ask before acting again.\n";
}

} // namespace

int rescue(const Invocation& call)
{
    std::ostream& out = call.terminal.out;
    if (appRuns())
        quitApp(call);
    // The watchdog's run may end "Approve everything" itself, when its window ends with the work or at a time.
    const bool approveWasOn = AutoApprove::isOn();
    Watchdog::run(true);
    if (approveWasOn)
        turnApproveOff(out);

    const auto left = changesInForce();
    const bool stillRuns = appRuns();
    if (left.empty() && !stillRuns) {
        out << "Everything Quorvello changed is back to how it was. Quorvello is stopped; open it again when you want "
               "it.\n";
        return 0;
    }
    if (!left.empty()) {
        printIndented(out, "Couldn't undo:", left);
        out << "By hand: sudo pmset -a disablesleep 0 switches sleep back on; quit and reopen any app listed above.\n";
    }
    if (stillRuns)
        out << "Quorvello is still running and may redo its changes (quit it from the menu bar).\n";
    return 1;
}

} // namespace quorvello::CLI
