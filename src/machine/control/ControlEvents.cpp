// The events a person or a test causes on the machine.
#include "core/Numbers.h"
#include "host/ProcFs.h"
#include "machine/Assertions.h"
#include "machine/Simulators.h"
#include "machine/control/Control.h"

#include <algorithm>
#include <iostream>

namespace quorvello::Control {

namespace {

Time now()
{
    return std::chrono::system_clock::now();
}

// Reads the text as JSON and takes it only if it is a number: 0.5 gives 0.5, while true or a
// quoted "0.5" gives nothing.
std::optional<double> number(const std::string& text)
{
    auto parsed = JsonText::parse(text);
    return parsed && parsed->is_number() ? std::optional<double>(parsed->get<double>()) : std::nullopt;
}

std::optional<long long> integer(const std::string& text)
{
    return Numbers::parseInteger(text);
}

// Nothing for any other word, so callers use it both to recognise the word and to get its value.
// Testing the result asks whether there was a valid word, not whether it was "on".
std::optional<bool> onOff(const std::string& text)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    return std::nullopt;
}

} // namespace

int lid(const Machine& machine, const Args& args)
{
    // An empty verb stands for no arguments; it matches no branch, so the usage text follows.
    const std::string verb = args.empty() ? "" : args[0];
    if (args.size() == 1 && (verb == "open" || verb == "close")) {
        // Only open and close ask whether there is a lid; angle and report go ahead without one.
        // If the state cannot be read, the decision is left to the change below.
        auto state = machine.read();
        if (state && !state->hasLid())
            return failed("the machine has no lid");
        return change(machine, [&](MachineState& current) {
            verb == "close" ? current.closeLid(now()) : current.openLid(now());
        });
    }
    if (args.size() == 2 && verb == "angle") {
        auto degrees = integer(args[1]);
        // The range is checked on the wide integer, before the cast to int: 65535 is the largest
        // angle taken and 65536 gets the usage text.
        if (!degrees || *degrees < 0 || *degrees > 0xFFFF)
            return usage("lid");
        return change(machine, [&](MachineState& current) { current.setLidAngle(static_cast<int>(*degrees)); });
    }
    if (args.size() >= 2 && verb == "report") {
        // All bytes are checked before the state is touched, so one bad value leaves the old
        // report in place. "report 1 90 0" stores [1,90,0].
        Json bytes = Json::array();
        for (std::size_t i = 1; i < args.size(); ++i) {
            auto byte = integer(args[i]);
            if (!byte || *byte < 0 || *byte > 255)
                return usage("lid");
            bytes.push_back(*byte);
        }
        return change(machine, [&](MachineState& current) { current.setLidSensorReport(bytes); });
    }
    if (args.size() == 1 && verb == "none")
        return change(machine, [](MachineState& current) {
            // Removing the lid takes both steps: the open-or-closed entry is erased and the
            // sensor's report is set to null.
            current.part("rootDomain").erase("AppleClamshellState");
            current.setLidSensorReport(nullptr);
        });
    return usage("lid");
}

int battery(const Machine& machine, const Args& args)
{
    const std::string verb = args.empty() ? "" : args[0];
    // Handled before the check for a battery, so removing one from a machine that has none is not
    // refused here.
    if (args.size() == 1 && verb == "none")
        return change(machine, [](MachineState& current) { current.removeBattery(); });
    auto state = machine.read();
    if (!state || !state->battery())
        return failed("the machine has no battery (quorvello-machine set /battery '{...}' gives it one)");
    if (args.size() == 2 && verb == "percent") {
        auto percent = integer(args[1]);
        if (!percent || *percent < 0 || *percent > 100)
            return usage("battery");
        return change(machine, [&](MachineState& current) { current.setBatteryPercent(static_cast<int>(*percent)); });
    }
    // A word other than on or off fails this condition and falls through to the usage text, which
    // is why the value can be dereferenced inside the edit.
    if (args.size() == 2 && verb == "charger" && onOff(args[1]))
        return change(machine, [&](MachineState& current) { current.connectCharger(*onOff(args[1])); });
    if (args.size() == 2 && verb == "load") {
        auto milliwatts = integer(args[1]);
        if (!milliwatts || *milliwatts < 0)
            return usage("battery");
        return change(machine, [&](MachineState& current) {
            // The reference points into the state being edited. A missing entry is created as null
            // by the lookup, and the check below then replaces it with an object whose counters
            // start at 0; an object that is already there keeps its counters, and only SystemLoad
            // is overwritten.
            Json& telemetry = current.part("battery")["PowerTelemetryData"];
            if (!telemetry.is_object())
                telemetry = Json{{"AccumulatedSystemLoad", 0}, {"SystemLoadAccumulatorCount", 0}};
            telemetry["SystemLoad"] = *milliwatts;
        });
    }
    if (args.size() == 1 && verb == "update")
        return change(machine, [](MachineState& current) { current.updateTelemetry(); });
    return usage("battery");
}

int thermal(const Machine& machine, const Args& args)
{
    static const std::vector<std::string> states = {"nominal", "fair", "serious", "critical"};
    // The word must match one of the four exactly, capitals included, as it is stored as given.
    if (args.size() != 1 || std::find(states.begin(), states.end(), args[0]) == states.end())
        return usage("thermal");
    return change(machine, [&](MachineState& current) { current.setThermalState(args[0]); });
}

int display(const Machine& machine, const Args& args)
{
    const std::string verb = args.empty() ? "" : args[0];
    if (args.size() == 1 && verb == "attach") {
        // Assigned inside the edit and printed after it, so that the id comes from the same state
        // the display is added to.
        std::uint32_t id = 0;
        int status = change(machine, [&](MachineState& current) {
            auto displays = current.displays();
            // The new id is one above the highest in use: with displays 1 and 4 it is 5, and with
            // none it is 1. A gap left by a detached display is not filled.
            for (const Display& display : displays)
                id = std::max(id, display.id);
            displays.push_back({++id, false, true, true, 1.0});
            current.setDisplays(displays);
        });
        // The id is printed only once the change has been made, so a script can take standard
        // output as the new display's id.
        if (status == 0)
            std::cout << id << "\n";
        return status;
    }
    // The remaining verbs all name a display in args[1], so the id is parsed and looked up once
    // for them. A missing or unreadable id is a usage error (2), an unknown display a failure (1).
    auto id = args.size() >= 2 ? integer(args[1]) : std::nullopt;
    if (!id)
        return usage("display");
    auto state = machine.read();
    auto displays = state ? state->displays() : std::vector<Display>{};
    // The comparison is made in the wider type, so a negative or too large number matches no
    // display. Past this point the id is known to fit 32 bits, and the later conversions keep its
    // value.
    auto it = std::find_if(displays.begin(), displays.end(), [&](const Display& d) { return d.id == *id; });
    if (it == displays.end())
        return failed("no display " + args[1]);
    if (args.size() == 2 && verb == "detach")
        return change(machine, [&](MachineState& current) {
            // The edit takes the displays anew from the state it is given instead of storing the
            // list read above, which may be out of date by then.
            auto all = current.displays();
            std::erase_if(all, [&](const Display& d) { return d.id == *id; });
            current.setDisplays(all);
        });
    // This asks whether the verb is one of the two words; "off" passes as well, because the
    // optional holds a value.
    if (args.size() == 2 && onOff(verb))
        return change(machine, [&](MachineState& current) {
            current.configureDisplay(static_cast<std::uint32_t>(*id), *onOff(verb));
        });
    if (args.size() == 3 && verb == "notch" && args[2] == "none")
        return change(machine, [&](MachineState& current) { current.setDisplayNotch(*id, std::nullopt); });
    if (args.size() == 5 && verb == "notch") {
        auto inset = number(args[2]), left = number(args[3]), right = number(args[4]);
        // A measure that is missing or negative skips the return. The verb is not brightness
        // either, so control reaches the usage text at the end.
        if (inset && left && right && *inset >= 0 && *left >= 0 && *right >= 0)
            return change(machine, [&](MachineState& current) {
                current.setDisplayNotch(*id, DisplayNotch{*inset, *left, *right});
            });
    }
    // Stays empty for any other verb or number of arguments, so one test below covers both a wrong
    // form and a level outside 0 to 1. Both ends are allowed.
    auto level = args.size() == 3 && verb == "brightness" ? number(args[2]) : std::nullopt;
    if (level && *level >= 0 && *level <= 1)
        return change(machine, [&](MachineState& current) {
            auto all = current.displays();
            for (Display& display : all)
                if (display.id == *id)
                    display.brightness = *level;
            current.setDisplays(all);
        });
    return usage("display");
}

int sleep(const Machine& machine, const Args& args)
{
    if (!args.empty())
        return usage("sleep");
    // Set by the edit to tell whether the machine went to sleep. The update can succeed while
    // sleep is disabled, so the status alone does not show it; that case is reported as a failure.
    bool asleep = false;
    int status = change(machine, [&](MachineState& current) { asleep = current.sleepNow(now()); });
    if (status == 0 && !asleep)
        return failed("sleep is disabled: the machine stays awake");
    return status;
}

int wake(const Machine& machine, const Args& args)
{
    if (!args.empty())
        return usage("wake");
    return change(machine, [](MachineState& current) { current.wake(now()); });
}

int lock(const Machine& machine, const Args& args)
{
    if (!args.empty())
        return usage("lock");
    return change(machine, [](MachineState& current) { current.setScreenLocked(true); });
}

int unlock(const Machine& machine, const Args& args)
{
    if (!args.empty())
        return usage("unlock");
    return change(machine, [](MachineState& current) { current.setScreenLocked(false); });
}

int grace(const Machine& machine, const Args& args)
{
    if (args.size() != 1)
        return usage("grace");
    // "none" has to be tested before the number is parsed, as it would otherwise get the usage
    // text. It clears the period by passing an empty optional.
    if (args[0] == "none")
        return change(machine, [](MachineState& current) { current.setGracePeriod(std::nullopt); });
    auto seconds = integer(args[0]);
    if (!seconds)
        return usage("grace");
    return change(machine, [&](MachineState& current) { current.setGracePeriod(*seconds); });
}

// assertion add <pid> <type> <name> [--on-behalf <pid>] [--resource <name>]... [--process <name>]
//                                   [--since <seconds since 1970>|--since-unknown]
int assertion(const Machine& machine, const Args& args)
{
    const std::string verb = args.empty() ? "" : args[0];
    if (args.size() == 2 && verb == "release") {
        auto id = integer(args[1]);
        bool released = false;
        // An unreadable id gives usage's 2 and skips the change, leaving released false.
        int status = id ? change(machine, [&](MachineState& current) {
            released = Assertions::release(current, static_cast<std::uint32_t>(*id));
        })
                        : usage("assertion");
        // A status other than 0 has already been explained to the user, so it is passed on without
        // a second message. Only a change that succeeded without finding the assertion adds one.
        return status != 0 || released ? status : failed("no assertion " + args[1]);
    }
    // Checking the count first makes args[1] to args[3] valid for the lines below; any other verb
    // or a shorter form leaves the pid empty and ends in the usage text.
    auto pid = args.size() >= 4 && verb == "add" ? integer(args[1]) : std::nullopt;
    if (!pid)
        return usage("assertion");
    Assertions::Request request;
    request.pid = static_cast<pid_t>(*pid);
    request.type = args[2];
    request.name = args[3];
    // Options begin after the four fixed arguments. Each --resource adds to the list, whereas for
    // the others that take a value a repeated option replaces the earlier one.
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& option = args[i];
        // The one option without a value, so it must be dealt with before the next argument is
        // taken as one.
        if (option == "--since-unknown") {
            request.sinceUnknown = true;
            continue;
        }
        // An option at the very end has no value to read; without this check the next line would
        // index past the arguments.
        if (i + 1 == args.size())
            return usage("assertion");
        // The increment consumes the value, so the loop goes on with the next option. The value is
        // taken as it is, even if it starts with dashes.
        const std::string& value = args[++i];
        // A known option whose value does not parse fails its condition and ends in the last
        // branch, as an unknown option does: "--on-behalf abc" gives the usage text.
        if (option == "--on-behalf" && integer(value))
            request.onBehalfOf = static_cast<pid_t>(*integer(value));
        else if (option == "--resource")
            request.resources.push_back(value);
        else if (option == "--process")
            request.processName = value;
        else if (option == "--since" && number(value))
            request.since = fromUnixSeconds(*number(value));
        else
            return usage("assertion");
    }
    // Two outcomes are kept apart: a status other than 0 means the state was not changed, while an
    // empty id after a successful update means the assertion was refused.
    std::optional<std::uint32_t> id;
    int status = change(machine, [&](MachineState& current) { id = Assertions::create(current, request, now()); });
    if (status != 0)
        return status;
    if (!id)
        return failed("the knob assertion.create refuses new assertions");
    std::cout << *id << "\n";
    return 0;
}

int simulator(const Machine& machine, const Args& args)
{
    if (args.size() != 2)
        return usage("simulator");
    if (args[0] == "boot") {
        // Here a value is bad news: boot returns the error text, and nothing when the device
        // started.
        auto problem = Simulators::boot(machine, args[1]);
        return problem ? failed(*problem) : 0;
    }
    if (args[0] == "shutdown") {
        // Shutting down "all" succeeds even when nothing was booted, so it can be repeated; a
        // named device that was not booted is a failure.
        if (Simulators::shutdown(machine, args[1]) == 0 && args[1] != "all")
            return failed("no booted device " + args[1]);
        return 0;
    }
    return usage("simulator");
}

int energy(const Machine& machine, const Args& args)
{
    if (args.size() == 2 && args[0] == "watts-per-core") {
        auto watts = number(args[1]);
        // Zero is allowed; only a negative or unreadable figure is turned away.
        if (!watts || *watts < 0)
            return usage("energy");
        return change(machine, [&](MachineState& current) { current.setWattsPerCore(*watts); });
    }
    if (args.size() == 3 && args[0] == "counter") {
        auto pid = integer(args[1]);
        auto nanojoules = integer(args[2]);
        // Pids are reused, so the process's start time is looked up and handed on with the pid to
        // say which process is meant. The process must therefore be running when the counter is
        // set.
        auto start = pid ? ProcFs::startTime(static_cast<pid_t>(*pid)) : std::nullopt;
        // The figure is checked before the process: a bad one gives the usage text (2) whatever
        // the pid, and only then does a pid that is unreadable or not running give "no process"
        // (1).
        if (!nanojoules || *nanojoules < 0)
            return usage("energy");
        if (!start)
            return failed("no process " + args[1]);
        return change(machine, [&](MachineState& current) {
            current.setEnergyCounter(static_cast<pid_t>(*pid), *start, static_cast<std::uint64_t>(*nanojoules));
        });
    }
    return usage("energy");
}

} // namespace quorvello::Control
