#pragma once

#include "machine/MachineState.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

// Failure knobs: per operation, a setting in the machine's state that makes the operation refuse, fail or dawdle, so
// that tests can see how the program copes. An operation whose knob is not set works normally.
namespace quorvello::Knobs {

struct Knob {
    std::string_view name;
    std::string_view what;
};

// Every knob the machine knows, in the order the documentation lists them.
const std::vector<Knob>& all();
bool known(std::string_view name);
// Whether `value` is a setting the knob takes: "fail", "refuse" or an integer (the exit status or error code to
// give); the prompt knob takes "accept", "cancel", "fail" or "ask"; the knobs of the display functions also take
// "missing"; a knob named "<operation>.slow" takes a number of milliseconds.
bool accepts(std::string_view name, const Json& value);
// The knob of a display function says that the function does not exist.
bool missing(const MachineState& state, std::string_view name);
// How long a "<operation>.slow" knob makes its operation wait; zero when it is not set.
std::chrono::milliseconds wait(const MachineState& state, std::string_view name);

// How a command-line operation fails while its knob is set.
struct Failure {
    // The exit status: the knob's integer, else 1.
    int status;
    // "refuse": the operation is refused for lack of permission rather than failing.
    bool refused;
};
std::optional<Failure> failure(const MachineState& state, std::string_view name);

} // namespace quorvello::Knobs
