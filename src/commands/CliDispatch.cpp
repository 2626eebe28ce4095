/*
 * Maps a command line to one handler and returns its exit status. shouldRun tells the executable
 * whether to take the command-line role; main then drops the program path and a leading "cli",
 * answers help and unknown verbs itself, and looks the first word up in the verb table. The
 * handler gets the remaining words in an Invocation, and typically turns them into a named command
 * with JSON arguments, sends it through the given sender and prints the reply. Usage errors found
 * here give 2 before a request is sent.
 */
#include "commands/CliDispatch.h"

#include "commands/CliConnect.h"
#include "commands/CliDoctor.h"
#include "commands/CliEvent.h"
#include "commands/CliPowerTest.h"
#include "commands/CliMcp.h"
#include "commands/CliOptions.h"
#include "commands/CliOutput.h"
#include "commands/CliRescue.h"
#include "commands/CliRun.h"
#include "commands/CliUsage.h"
#include "commands/CliWatchdog.h"
#include "commands/SetupPrompt.h"
#include "core/Numbers.h"
#include "core/Text.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <thread>

namespace quorvello::CLI {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view forNeedsDuration = "quorvello: --for needs a duration like 90m, 2h or 1h30m";

// Sends one request and prints its reply; gives the exit status.
int request(const Invocation& call, const std::string& cmd, const Json& args, bool json = false,
            std::chrono::seconds timeout = defaultTimeout)
{
    return show(call.send(cmd, args, timeout), json, call.terminal);
}

// The message goes to the ordinary output, not the error stream.
int usageError(const Invocation& call, std::string_view message)
{
    call.terminal.out << message << '\n';
    return 2;
}

// The words after the verb from `first` on, joined by single blanks.
std::string wordsFrom(const Invocation& call, std::size_t first)
{
    // The start is clamped because a subspan that begins past the end is undefined; with no words
    // left the result is empty.
    return Text::joined(call.words.subspan(std::min(first, call.words.size())), " ");
}

// Adds "minutes" from "--for" to `args`; false when "--for" has a value that is not a duration.
bool addMinutes(const Invocation& call, Json& args)
{
    // A missing "--for" is no error: "minutes" stays out of the request.
    const auto value = flag("--for", call.words);
    if (!value)
        return true;
    const auto minutes = parseDuration(*value);
    if (minutes)
        args["minutes"] = *minutes;
    return minutes.has_value();
}

// A process id as "--pid" takes it: an optional sign and decimal digits that fit 64 bits.
std::optional<long long> pidValue(std::string_view text)
{
    // The plus sign is taken off here, so "+42" gives 42. "+-42" is refused, as what is left after
    // the plus would read as a negative number.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    return Numbers::parseInteger(text);
}

int statusOrEnergy(const Invocation& call)
{
    // The verb is itself the command's name, so "energy" sends its own command and not "status".
    return request(call, std::string(call.verb), Json::object(), call.has("--json"));
}

int measure(const Invocation& call)
{
    // Printed as JSON whether or not "--json" is given, and allowed 20 seconds in place of the
    // default.
    return request(call, "measure", Json::object(), true, 20s);
}

int anyway(const Invocation& call)
{
    // Only "off" leads to a request; any other word, or none, is answered here.
    if (call.word(0) != "off")
        return usageError(call, "quorvello: going below the battery limit can only be allowed in Quorvello itself "
                                "(it's the person's call)");
    return request(call, "override_floor", {{"on", false}});
}

int switchMode(const Invocation& call)
{
    // The verb doubles as the mode, "off" or "auto".
    return request(call, "mode", {{"mode", call.verb}});
}

int sleepNow(const Invocation& call)
{
    return request(call, "sleep_now", Json::object());
}

int alwaysOn(const Invocation& call)
{
    // Both "on" and "always" ask for the mode "always".
    Json args = {{"mode", "always"}};
    if (!addMinutes(call, args))
        return usageError(call, forNeedsDuration);
    return request(call, "mode", args);
}

int hold(const Invocation& call)
{
    Json args = {{"reason", flag("--reason", call.words).value_or("Kept awake from the terminal")}};
    if (!addMinutes(call, args))
        return usageError(call, forNeedsDuration);
    // A "--pid" that is no number is left out, and the hold is requested without it.
    if (const auto pid = flag("--pid", call.words))
        if (const auto value = pidValue(*pid))
            args["pid"] = *value;
    return request(call, "hold", args);
}

int release(const Invocation& call)
{
    const auto id = call.word(0);
    // With no id every hold is asked to be released.
    return request(call, "release", id ? Json{{"id", *id}} : Json{{"all", true}});
}

int wakeAt(const Invocation& call)
{
    const auto time = call.word(0);
    if (!time)
        return usageError(call, "quorvello wake-at HH:MM [--for 30m] | off");
    Json args = {{"time", *time}};
    // Unlike "on" and "hold", a "--for" that is no duration is left out without a word.
    if (const auto value = flag("--for", call.words))
        if (const auto minutes = parseDuration(*value))
            args["minutes"] = *minutes;
    return request(call, "wake_at", args);
}

int checkIn(const Invocation& call)
{
    const auto minutes = call.word(0);
    if (!minutes)
        return usageError(call, "quorvello check-in 0|15|30|60");
    // Goes through the general "set" command, with the minutes passed on as the text typed.
    return request(call, "set", {{"key", "check_in_minutes"}, {"value", *minutes}});
}

int preset(const Invocation& call)
{
    const auto name = call.word(0);
    if (!name)
        return usageError(call, "quorvello preset max_battery|balanced|full_speed");
    return request(call, "preset", {{"preset", *name}});
}

int rule(const Invocation& call)
{
    // The last word is the rule and all before it the app's name, so names with blanks need no
    // quotes: "rule My Editor slow" gives app "My Editor" and rule "slow".
    if (call.words.size() < 2)
        return usageError(call, "quorvello rule <app> leave|slow|pause");
    return request(call, "rule",
                   {{"app", Text::joined(call.words.first(call.words.size() - 1), " ")}, {"rule", call.words.back()}});
}

int watch(const Invocation& call)
{
    if (call.words.empty())
        return usageError(call, "quorvello " + std::string(call.verb) + " <app>");
    // Both verbs send "watch"; "unwatch" differs only in setting "remove" to true.
    return request(call, "watch", {{"app", wordsFrom(call, 0)}, {"remove", call.verb == "unwatch"}});
}

int set(const Invocation& call)
{
    // Exactly two words, so a value with blanks must be quoted in the shell.
    if (call.words.size() != 2)
        return usageError(call, "quorvello set <key> <value>");
    return request(call, "set", {{"key", call.words[0]}, {"value", call.words[1]}});
}

int config(const Invocation& call)
{
    return request(call, "config", Json::object(), true);
}

int settings(const Invocation& call)
{
    const Json reply = call.send("schema", Json::object(), defaultTimeout);
    // A reply that is not an answer has no settings to lay out, so it takes the same path as
    // "--json".
    if (call.has("--json") || !answered(reply))
        return show(reply, true, call.terminal);
    return showSettings(reply, call.terminal);
}

int power(const Invocation& call)
{
    // "power test" gets the whole invocation, as it does its own work; any other word is ignored
    // and the power reply is shown.
    if (call.word(0) == "test")
        return powerTest(call);
    return showPower(call.send("power", Json::object(), defaultTimeout), call.has("--json"), call.terminal);
}

int connectAgents(const Invocation& call)
{
    return connect(call.word(0), agentLinks(), call.terminal.out);
}

int prompt(const Invocation& call)
{
    call.terminal.out << setupPrompt << '\n';
    return 0;
}

int open(const Invocation& call)
{
    return request(call, "open", {{"where", call.word(0).value_or("panel")}});
}

int snapshot(const Invocation& call)
{
    Json args = Json::object();
    // An empty path counts as none and is left out of the request.
    if (const auto path = call.word(0); path && !path->empty())
        args["path"] = *path;
    // A missing second word becomes "panel", while an empty one leaves "where" out altogether.
    if (const auto where = call.word(1).value_or("panel"); !where.empty())
        args["where"] = where;
    return request(call, "snapshot", args, false, 15s);
}

int island(const Invocation& call)
{
    // The first word is the title and the rest the subtitle: "island Build all done" gives "Build"
    // and "all done". A title with blanks needs quotes.
    return request(call, "island", {{"title", call.word(0).value_or("Quorvello")}, {"subtitle", wordsFrom(call, 1)}});
}

// One row of the verb table; a row with a single name leaves the second one empty.
struct Verb {
    std::array<std::string_view, 2> names;   // a verb and its alias, or one name and ""
    int (*run)(const Invocation&);
};

// Looked up in this order. "help", "-h" and "--help" are read before.
constexpr Verb verbs[] = {
    {{"mcp"}, mcp},
    {{"status", "energy"}, statusOrEnergy},
    {{"measure"}, measure},
    {{"anyway"}, anyway},
    {{"off", "auto"}, switchMode},
    {{"sleep"}, sleepNow},
    {{"watchdog"}, watchdog},
    {{"event"}, event},
    {{"doctor"}, doctor},
    {{"rescue"}, rescue},
    {{"on", "always"}, alwaysOn},
    {{"hold"}, hold},
    {{"release"}, release},
    {{"wake-at", "wake_at"}, wakeAt},
    {{"check-in", "check_in"}, checkIn},
    {{"run"}, runWrapped},
    {{"preset"}, preset},
    {{"rule"}, rule},
    {{"watch", "unwatch"}, watch},
    {{"set"}, set},
    {{"config"}, config},
    {{"settings", "schema"}, settings},
    {{"power"}, power},
    {{"connect"}, connectAgents},
    {{"prompt"}, prompt},
    {{"open"}, open},
    {{"snapshot"}, snapshot},
    {{"island"}, island},
};

const Verb* findVerb(std::string_view name)
{
    // The empty second names must be skipped: otherwise an empty first word would match the first
    // row that has one, "mcp".
    for (const Verb& verb : verbs)
        for (std::string_view candidate : verb.names)
            if (!candidate.empty() && candidate == name)
                return &verb;
    return nullptr;
}

} // namespace

// Counts from the word after the verb, options included, and gives nothing past the end.
std::optional<std::string_view> Invocation::word(std::size_t index) const
{
    if (index >= words.size())
        return std::nullopt;
    return words[index];
}

bool Invocation::has(std::string_view option) const
{
    // Matches a whole word at any position, so "--json" may stand before or after other words.
    return std::find(words.begin(), words.end(), option) != words.end();
}

bool shouldRun(std::span<const std::string> arguments)
{
    if (arguments.empty())
        return false;
    // Takes the part after the last slash. Without a slash rfind gives npos, and adding 1 wraps to
    // 0, so the whole text is compared.
    const std::string& path = arguments[0];
    if (path.substr(path.rfind('/') + 1) == "quorvello")
        return true;
    // Under any other name, the executable takes this role only when its first argument is "cli".
    return arguments.size() >= 2 && arguments[1] == "cli";
}

const Waiting& Waiting::system()
{
    // Both are static, so the returned reference stays valid for the rest of the process.
    static const SystemSteadyClock clock;
    static const Waiting waiting{clock, [](Duration span) { std::this_thread::sleep_for(span); }};
    return waiting;
}

int main(std::span<const std::string> arguments, const Sender& send, const Attempt& attempt, Terminal& terminal,
         const Waiting& waiting)
{
    // An empty span must not be cut, as there is no first element to drop.
    auto words = arguments.empty() ? arguments : arguments.subspan(1);
    // Lets "cli status" under another executable name read the same as "quorvello status".
    if (!words.empty() && words.front() == "cli")
        words = words.subspan(1);
    // Read before the table, so no words at all also prints the usage and counts as success.
    if (words.empty() || words.front() == "help" || words.front() == "-h" || words.front() == "--help") {
        terminal.out << usageText << '\n';
        return 0;
    }
    const std::string& name = words.front();
    const Verb* verb = findVerb(name);
    if (!verb) {
        terminal.out << "Unknown command '" << name << "'.\n\n" << usageText << '\n';
        return 2;
    }
    // The words passed on start after the verb, so word(0) is its first argument.
    return verb->run(Invocation{name, words.subspan(1), send, attempt, terminal, waiting});
}

} // namespace quorvello::CLI
