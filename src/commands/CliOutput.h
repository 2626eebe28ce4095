#pragma once

#include "commands/CliDispatch.h"
#include "core/Json.h"

#include <iosfwd>
#include <string>
#include <string_view>

// How the command-line tool prints the replies of the app. Every text taken from a reply (process, app and folder
// names among them) is printed with its control characters escaped, so that it cannot drive the terminal.
namespace quorvello::CLI {

// A reply value as text: a text unchanged, a number in plain decimal notation (85, 7.3), a Bool as 1 or 0, a list
// or an object as compact JSON.
std::string textForm(const Json& value);
// Writes one line holding outside text, followed by a line feed.
void printLine(std::ostream& out, std::string_view line);

// The exit status of a request that the app received but did not answer in time (RequestClient::received): it may
// have been carried out, or may still be.
inline constexpr int receivedStatus = 3;

// Whether the reply answers its request: it neither failed nor is the client's note of a request received but not
// answered.
bool answered(const Json& reply);
// Prints a reply and gives the exit status: 1 when its "ok" is false, receivedStatus for a request received but not
// answered, else 0. With `json` the whole reply goes to standard output as JSON; otherwise the members it knows
// become lines of text, and a failure or a request not answered one line "quorvello: <error or message>" on
// standard error, as does the warning of a reply whose settings could not be saved ("save_warning"), after its
// lines.
int show(const Json& reply, bool json, Terminal& terminal);
// Prints the power report as a short summary (a failed one as JSON); the exit status as for `show`.
int showPower(const Json& reply, bool json, Terminal& terminal);
// Prints the reply of "schema" as two lines per setting and the way to change them, and its save warning as `show`
// does; gives 0.
int showSettings(const Json& reply, Terminal& terminal);

} // namespace quorvello::CLI
