#include "commands/CliDoctor.h"

#include "commands/CliChanges.h"
#include "commands/CliOutput.h"
#include "commands/DoctorBootRecord.h"
#include "commands/RequestClient.h"
#include "platform/Procs.h"
#include "platform/Registry.h"
#include "platform/Setup.h"
#include "platform/StateFiles.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>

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

// The running app's status, when it runs and answers.
std::optional<Json> appStatus(const Invocation& call)
{
    if (!appRuns())
        return std::nullopt;
    return call.attempt("status", Json::object(), std::chrono::duration_cast<std::chrono::seconds>(Timeouts::probe));
}

// Why the boot's record cannot be kept, as this process's look found it, else as the running app found it at its
// last beat, else as this process sees it of the app: a record that holds for a process started now may not be the
// one the app counts from, which the app tells, where its word reaches this process.
std::string bootRecordUnkept(const std::optional<Json>& status)
{
    if (std::string unkept = Procs::bootRecordUnkept(); !unkept.empty())
        return unkept;
    if (auto told = status ? jsonMember<std::string>(*status, "boot_record_unkept") : std::nullopt)
        return std::move(*told);
    return unkeptByTheApp(sightOfBootRecord());
}

// The running app's status line and its notes.
void printStatus(std::ostream& out, const Json& status)
{
    if (const auto line = jsonMember<std::string>(status, "status"))
        printLine(out, "Status: " + *line);
    for (std::string_view key : {"warning", "blocked_by"})
        if (const auto note = jsonMember<std::string>(status, key))
            printLine(out, "Note: " + *note);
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
    // Asked once, before the lines that tell what it found.
    const std::optional<Json> status = appStatus(call);
    if (const std::string unkept = bootRecordUnkept(status); !unkept.empty())
        printLine(out, "Boot record: can't be kept (" + unkept
                           + "); after a step of the clock the watchdog may take the app for gone");
    if (const auto changes = changesInForce(); changes.empty())
        out << "Changes Quorvello has made right now: none\n";
    else
        printIndented(out, "Changes Quorvello has made right now:", changes);
    if (status)
        printStatus(out, *status);
    return 0;
}

} // namespace quorvello::CLI
