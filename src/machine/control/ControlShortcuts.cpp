// The system's Shortcuts: listing the registered actions and running one as the system does, through the app that
// serves it.
#include "host/SystemPaths.h"
#include "host/ProcFs.h"
#include "machine/MachineShortcuts.h"
#include "machine/Spawn.h"
#include "machine/control/Control.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <thread>

namespace quorvello::Control {

namespace {

using namespace std::chrono_literals;

// How long a run waits for the app's answer unless --wait gives another number of seconds.
constexpr auto defaultWait = 30s;
constexpr auto pollInterval = 50ms;

void list(const MachineState& state)
{
    for (const auto& app : MachineShortcuts::apps(state)) {
        std::cout << app.bundleId << ": " << app.name << "\n";
        for (const auto& action : app.catalog.actions) {
            std::cout << "  action \"" << action.title << "\" (" << action.type << ")";
            if (action.summary)
                std::cout << ": \"" << *action.summary << "\"";
            if (const auto& parameter = action.parameter)
                std::cout << "; " << parameter->name << " \"" << parameter->title << "\": whole number from "
                          << parameter->minimum << " to " << parameter->maximum << ", default "
                          << parameter->defaultValue << ", stepper";
            std::cout << "\n";
        }
        for (const auto& shortcut : app.catalog.appShortcuts)
            std::cout << "  phrase \"" << MachineShortcuts::phrase(shortcut, app.name) << "\" (" << shortcut.action
                      << "): short title \"" << shortcut.shortTitle << "\", image \"" << shortcut.systemImageName
                      << "\"\n";
    }
}

// Refused as the framework refuses a run: one line, status 2, and nothing handed over.
int refuse(std::string_view message)
{
    std::cerr << "quorvello-machine: " << message << "\n";
    return 2;
}

// A whole number written with digits only.
std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    // The digit check turns away signs and blanks: from_chars alone would take "-5". A number too
    // large for 64 bits, such as one of 20 digits, passes this check but is refused by the error
    // test below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Starts the app as the system would for a run, with the machine's `open -g -b`; whether it opened.
bool openApp(const Machine& machine, const std::string& bundleId)
{
    const std::string open = machine.path(SystemPaths::open.named());
    const auto pid = Spawn::start(open, {open, "-g", "-b", bundleId}, {.inheritStreams = true});
    return pid && Spawn::wait(*pid) == 0;
}

// Hands the request over through the machine's state, opens the app if nothing serves it yet, then
// polls the state until an answer appears or the time is up. The caller has made sure that
// args[1], the action or phrase, is there.
int run(const Machine& machine, const Args& args)
{
    std::optional<std::string> given;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(defaultWait);
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--wait" && i + 1 < args.size()) {
            const auto seconds = wholeNumber(args[++i]);
            if (!seconds)
                return usage("shortcuts");
            wait = std::chrono::seconds(*seconds);
        } else if (!given) {
            given = args[i];
        } else {
            return usage("shortcuts");
        }
    }
    const auto state = machine.read();
    if (!state)
        return failed("cannot read " + machine.stateFile());
    const auto named = MachineShortcuts::named(*state, args[1]);
    if (!named)
        return refuse("no action or phrase \"" + args[1] + "\"");
    // The request carries the action's type, so a run asked for by phrase and one asked for by
    // action look the same to the app.
    Shortcuts::Run request{.action = named->action.type};
    if (const auto& parameter = named->action.parameter) {
        // The default stands in only when no value was given. A value that isn't a whole number
        // leaves this empty and is refused below, just as one out of range is.
        const auto value = given ? wholeNumber(*given) : parameter->defaultValue;
        if (!value || *value < parameter->minimum || *value > parameter->maximum)
            return refuse(parameter->title + " must be a whole number from " + std::to_string(parameter->minimum)
                          + " to " + std::to_string(parameter->maximum));
        request.parameters[parameter->name] = *value;
    } else if (given) {
        return refuse("\"" + named->action.title + "\" takes no parameter");
    }

    // A pid can be used again once its process has ended; together with the start time it names
    // this process alone.
    const auto start = ProcFs::startTime(::getpid());
    if (!start)
        return failed("cannot tell this process's start time");
    const std::string& bundleId = named->app.bundleId;
    std::int64_t id = 0;
    bool served = false;
    // Handing over and asking whether the app is served happen in one update, so both answers come
    // from the same state.
    if (!machine.update([&](MachineState& now) {
            id = MachineShortcuts::hand(now, request, bundleId, {::getpid(), *start});
            served = MachineShortcuts::served(now, bundleId);
        }))
        return failed("cannot change " + machine.stateFile());
    // Each return from here on withdraws the request first, whether it was answered, timed out or
    // the app didn't open. A new way out must do the same, or the request stays behind in the
    // state.
    const auto withdraw = [&] { machine.update([&](MachineState& now) { MachineShortcuts::withdraw(now, id); }); };
    // The app is opened only after the request is in the state, so it can find the request as soon
    // as it starts.
    if (!served && !openApp(machine, bundleId)) {
        withdraw();
        return failed("cannot open " + bundleId);
    }
    // The deadline is fixed once, after the app has been opened, so the time that took doesn't
    // count. The steady clock keeps it unaffected by changes to the system's time.
    for (const auto deadline = std::chrono::steady_clock::now() + wait;;) {
        const auto now = machine.read();
        // Two levels of optional: an empty outer one means no answer yet, an empty inner one means
        // the app answered that it lacks the action. A failed read counts as no answer yet and is
        // tried again.
        const auto answer = now ? MachineShortcuts::answerTo(*now, id) : std::nullopt;
        if (answer) {
            withdraw();
            if (!*answer)
                return failed(named->app.name + " has no action " + request.action);
            std::cout << (*answer)->dialog << "\n";
            if ((*answer)->value)
                std::cout << "value: " << *(*answer)->value << "\n";
            return 0;
        }
        // Checked after the read, so an answer that came during the last sleep still counts, and
        // --wait 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            withdraw();
            return failed(named->app.name + " didn't answer");
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

} // namespace

int shortcuts(const Machine& machine, const Args& args)
{
    if (args.empty()) {
        const auto state = machine.read();
        if (!state)
            return failed("cannot read " + machine.stateFile());
        list(*state);
        return 0;
    }
    // The size is checked here because run reads args[1] without looking.
    if (args[0] != "run" || args.size() < 2)
        return usage("shortcuts");
    return run(machine, args);
}

} // namespace quorvello::Control
