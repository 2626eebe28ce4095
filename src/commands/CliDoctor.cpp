#include "commands/CliDoctor.h"

#include "commands/CliChanges.h"
#include "commands/CliOutput.h"
#include "commands/RequestClient.h"
#include "platform/Procs.h"
#include "platform/Registry.h"
#include "platform/Setup.h"
#include "platform/StateFiles.h"

#include <ostream>

namespace quorvello::CLI {

namespace {

std::string_view watchdogState()
{
    if (Setup::watchdogLoaded())
        return "running";
    if (Setup::watchdogReady())
        return "installed but not loaded (open Quorvello › Settings › General › Set Up)";
    return "not installed";
}

// The running app's status line and its notes, when it answers.
void printStatus(const Invocation& call)
{
    const auto reply =
        call.attempt("status", Json::object(), std::chrono::duration_cast<std::chrono::seconds>(Timeouts::probe));
    if (!reply)
        return;
    if (const auto status = jsonMember<std::string>(*reply, "status"))
        printLine(call.terminal.out, "Status: " + *status);
    for (std::string_view key : {"warning", "blocked_by"})
        if (const auto note = jsonMember<std::string>(*reply, key))
            printLine(call.terminal.out, "Note: " + *note);
}

} // namespace

int doctor(const Invocation& call)
{
    const StateFiles::LookOnly changeNothing;
    std::ostream& out = call.terminal.out;
    out << "Quorvello folder: " << StateFiles::dir().string() << '\n';
    out << "App: " << (appRuns() ? "running" : "not running") << '\n';
    out << "Watchdog: " << watchdogState() << '\n';
    out << "Sleep permission: " << (Setup::sudoReady() ? "set up" : "missing (open Quorvello to set it up)") << '\n';
    out << "Sleep switched off right now: " << (Registry::sleepDisabled() ? "yes" : "no") << '\n';
    if (const std::string unkept = Procs::bootRecordUnkept(); !unkept.empty())
        out << "Boot record: can't be kept (" << unkept
            << "); after a step of the clock the watchdog may take the app for gone\n";
    if (const auto changes = changesInForce(); changes.empty())
        out << "Changes Quorvello has made right now: none\n";
    else
        printIndented(out, "Changes Quorvello has made right now:", changes);
    if (appRuns())
        printStatus(call);
    return 0;
}

} // namespace quorvello::CLI
