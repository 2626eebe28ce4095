/*
 * Lists the failure settings, checks a value before it is used as one, and reads settings back
 * from the state. The table decides which names exist; accepts() adds which values suit each name.
 * The readers do not check again but fall back on a default for values of an unexpected kind.
 */
#include "machine/Knobs.h"

#include <algorithm>

namespace quorvello::Knobs {

const std::vector<Knob>& all()
{
    // Built on the first call and kept for the life of the program, so references to it stay
    // valid; the views inside point at string literals.
    static const std::vector<Knob> knobs = {
        {"prompt", "the administrator password prompt of osascript: accept (runs the command), cancel, fail, ask "
                   "(waits for quorvello-machine prompt answer)"},
        {"sudo", "sudo, for every command line, even one the rule allows"},
        {"sudo.slow", "sudo, every run, waits this many milliseconds before it does anything"},
        {"pmset.disablesleep", "pmset -a disablesleep 0|1"},
        {"pmset.powermode", "pmset -a|-b|-c powermode|lowpowermode <value>"},
        {"pmset.sleepnow", "pmset sleepnow"},
        {"pmset.relativewake", "pmset relative wake <seconds>"},
        {"pmset.displaysleepnow", "pmset displaysleepnow"},
        {"pmset.custom", "pmset -g custom"},
        {"tmutil.disable", "tmutil disable"},
        {"tmutil.enable", "tmutil enable"},
        {"defaults.read", "defaults read"},
        {"launchctl.bootstrap", "launchctl bootstrap"},
        {"launchctl.bootout", "launchctl bootout"},
        {"launchctl.print", "launchctl print"},
        {"caffeinate", "caffeinate, before it creates its assertions"},
        {"simctl.shutdown", "xcrun simctl shutdown"},
        {"open", "open -b"},
        {"display.configure",
         "switching a display on or off (the result code, 1000 for fail or refuse; missing: no such function)"},
        {"brightness.get", "reading a display's brightness (missing: no such function)"},
        {"brightness.set",
         "setting a display's brightness (the result code, 1 for fail or refuse; missing: no such function)"},
        {"assertion.create", "creating a power assertion"},
        {"assertion.query", "listing the power assertions by process"},
        {"lidSensor.open", "opening the lid-angle sensor"},
        {"lidSensor.read", "reading the lid-angle sensor's feature report"},
        {"lidWatcher.register", "registering for the root power domain's notifications"},
        {"powerEvents.register", "registering for system power notifications"},
    };
    return knobs;
}

bool known(std::string_view name)
{
    const auto& knobs = all();
    return std::any_of(knobs.begin(), knobs.end(), [name](const Knob& knob) { return knob.name == name; });
}

bool accepts(std::string_view name, const Json& value)
{
    if (!known(name))
        return false;
    // The two knobs with values of their own are settled first, so the general rule at the end
    // does not apply to them: "prompt" takes no integer and "sudo.slow" takes no "fail".
    if (name == "prompt")
        return value == "accept" || value == "cancel" || value == "fail" || value == "ask";
    if (name == "sudo.slow")
        return value.is_number_unsigned();
    // Only functions that can be absent take this word: "brightness.get" accepts "missing",
    // "pmset.custom" does not. A JSON value of another type simply compares unequal to the text.
    if (value == "missing")
        return name == "display.configure" || name.starts_with("brightness.");
    return value == "fail" || value == "refuse" || value.is_number_integer();
}

bool missing(const MachineState& state, std::string_view name)
{
    const Json* value = state.knob(name);
    return value && *value == "missing";
}

std::chrono::milliseconds wait(const MachineState& state, std::string_view name)
{
    const Json* value = state.knob(name);
    // Anything but an unsigned number, such as a text or a negative number, means no wait.
    return std::chrono::milliseconds(value && value->is_number_unsigned() ? value->get<unsigned>() : 0);
}

std::optional<Failure> failure(const MachineState& state, std::string_view name)
{
    const Json* value = state.knob(name);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return Failure{value->get<int>(), false};
    // Every setting that is not an integer gives status 1: "fail" becomes {1, false} and "refuse"
    // {1, true}, while an integer 5 above becomes {5, false}. "missing" looks just like "fail"
    // here, so a caller that must tell them apart has to ask missing() as well.
    return Failure{1, *value == "refuse"};
}

} // namespace quorvello::Knobs
