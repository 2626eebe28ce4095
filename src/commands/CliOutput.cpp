/*
 * Turns the app's replies into terminal lines and an exit status. show and showPower first settle
 * whether a reply failed, was only received or answers its request; only an answer, when text is
 * wanted, reaches the small printers, which look up their own members and skip what is absent.
 * Text taken from a reply is written through printLine, which escapes it, while JSON output is
 * formatted by JsonText. Nothing is kept between calls, so the order of lines is simply the order
 * in which the printers are called.
 */
#include "commands/CliOutput.h"

#include "commands/RequestClient.h"
#include "core/JsonRead.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/Utf8.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace quorvello::CLI {

namespace {

using JsonRead::member;

std::optional<std::string> text(const Json& object, std::string_view key)
{
    return jsonMember<std::string>(object, key);
}

std::optional<double> number(const Json& object, std::string_view key)
{
    return jsonMember<double>(object, key);
}

bool isTrue(const Json& object, std::string_view key)
{
    // An empty optional equals neither true nor false, so a missing member counts as not true.
    return jsonMember<bool>(object, key) == true;
}

// The member's text form, or `missing` when there is no such member.
std::string textOf(const Json& object, std::string_view key, std::string_view missing = "")
{
    const Json* value = member(object, key);
    return value ? textForm(*value) : std::string(missing);
}

// The value when it is a list of objects only.
const Json* objects(const Json* value)
{
    // One entry of another kind rejects the whole list, so the callers' loops can read members
    // without checking each entry. An empty list passes, as all_of holds for no entries.
    if (!value || !value->is_array() || !std::all_of(value->begin(), value->end(), [](const Json& entry) {
            return entry.is_object();
        }))
        return nullptr;
    return value;
}

bool failed(const Json& reply)
{
    // Only an explicit false is a failure; a reply without "ok" is not one.
    return jsonMember<bool>(reply, "ok") == false;
}

// printf's "%.1f".
std::string oneDecimal(double value)
{
    return Numbers::fixed(value, 1);
}

// The shortest exact decimal form with at least one digit after the point: 12.0, 4.25.
std::string withPoint(double value)
{
    std::string shown = Numbers::plain(value);
    if (shown.find('.') == std::string::npos)
        shown += ".0";
    return shown;
}

// printf's "%6.2f": two decimals, right-aligned in six characters.
std::string wattsColumn(double watts)
{
    std::string shown = Numbers::fixed(watts, 2);
    // The check keeps the unsigned subtraction from wrapping: "7.30" gets two spaces, while
    // "1234.50" is already longer than six characters and stays whole.
    if (shown.size() < 6)
        shown.insert(0, 6 - shown.size(), ' ');
    return shown;
}

// Prints nothing unless "hold" is an object with an "id"; "until" is optional, so an id of 3 alone
// gives "hold 3".
void printHold(const Json& reply, std::ostream& out)
{
    const Json* hold = member(reply, "hold");
    if (!hold || !hold->is_object() || !member(*hold, "id"))
        return;
    std::string line = "hold " + textOf(*hold, "id");
    if (member(*hold, "until"))
        line += " until " + textOf(*hold, "until");
    printLine(out, line);
}

void printBattery(const Json& reply, std::ostream& out)
{
    const Json* battery = member(reply, "battery");
    if (!battery || !battery->is_object())
        return;
    // On power the watts are left out even when the reply has them. Otherwise a missing figure
    // shows as "?": a battery with only "percent" 80 gives "battery 80%, ? W".
    const std::string draw = isTrue(*battery, "on_power") ? "on power" : textOf(*battery, "watts", "?") + " W";
    printLine(out, "battery " + textOf(*battery, "percent", "?") + "%, " + draw);
}

void printSessions(const Json& reply, std::ostream& out)
{
    const Json* sessions = objects(member(reply, "watching"));
    if (!sessions)
        return;
    for (const Json& session : *sessions) {
        const std::string_view mark = isTrue(session, "working") ? "●" : "○";
        std::string line = "  " + std::string(mark) + " " + textOf(session, "name");
        if (const auto project = text(session, "project"); project && !project->empty())
            line += " · " + *project;
        printLine(out, line);
    }
}

// The energy list of "energy" ("apps") or of "status" ("apps_using_energy").
void printApps(const Json& reply, std::ostream& out)
{
    const Json* apps = member(reply, "apps");
    // The second name is tried only when "apps" is missing; an "apps" that is no list of objects
    // prints nothing rather than falling back.
    if (!apps)
        apps = member(reply, "apps_using_energy");
    if (!objects(apps))
        return;
    // An app without a readable figure is still listed, as 0.00 W, and missing texts leave their
    // places empty.
    for (const Json& app : *apps)
        printLine(out, "  " + wattsColumn(number(app, "watts").value_or(0)) + " W  " + text(app, "name").value_or("") +
                           "  (" + text(app, "while_closed").value_or("") + ")");
}

// The lines of a reply that did not fail, for the members it knows, in a fixed order.
void printReply(const Json& reply, std::ostream& out)
{
    if (const auto status = text(reply, "status"))
        printLine(out, *status);
    printHold(reply, out);
    printBattery(reply, out);
    if (const Json* hoursLeft = member(reply, "hours_left_closed"))
        printLine(out, "lid closed: ≈" + textForm(*hoursLeft) + " h left (≈" +
                           textOf(reply, "closed_estimate_watts", "?") + " W, estimated)");
    if (const auto warning = text(reply, "warning"))
        printLine(out, "note: " + *warning);
    if (const Json* names = member(reply, "not_put_back_yet"))
        if (const auto texts = JsonRead::texts(*names); texts && !texts->empty())
            printLine(out, "not put back yet: " + Text::joined(*texts, ", "));
    printSessions(reply, out);
    printApps(reply, out);
    if (const Json* released = member(reply, "released"))
        printLine(out, "released " + textForm(*released));
    // A path that comes along with "config" gets no line of its own.
    if (const auto path = text(reply, "path"); path && !member(reply, "config"))
        printLine(out, *path);
}

// The warning that the settings in force could not be saved goes to standard error, after the reply's own lines.
void warnOfUnsaved(const Json& reply, Terminal& terminal)
{
    if (const auto warning = text(reply, "save_warning"))
        printLine(terminal.err, "quorvello: " + *warning);
}

void printSuspects(const Json& report, std::ostream& out)
{
    const Json* suspects = objects(member(report, "suspects"));
    if (!suspects)
        return;
    for (const Json& suspect : *suspects) {
        const bool active = isTrue(suspect, "active");
        std::string line = std::string(active ? "•" : "✓") + " " + textOf(suspect, "title");
        if (const auto saving = number(suspect, "measured_saving_watts"))
            line += "  (measured: saves " + oneDecimal(*saving) + " W)";
        printLine(out, line);
        // The command needs both the setting and its value, and only an active suspect has
        // something left to fix. The value goes through textForm, so a suggested true is printed
        // as 1.
        if (!active || !member(suspect, "setting") || !member(suspect, "suggested_value"))
            continue;
        std::string fix =
            "    fix: quorvello set " + textOf(suspect, "setting") + " " + textOf(suspect, "suggested_value");
        if (const auto tradeoff = text(suspect, "tradeoff"))
            fix += "  — " + *tradeoff;
        printLine(out, fix);
    }
}

// A numeric total is printed only along with the object of closed-lid figures, and the bracket
// only when both of those are there: 6 and 4.5 give "(6.0 W → 4.5 W)". A total given as text is
// printed as it stands, without looking at the figures.
void printMeasured(const Json& report, std::ostream& out)
{
    const Json* total = member(report, "measured_total_saving_watts");
    const Json* closed = member(report, "measured_closed_watts");
    if (total && total->is_number() && closed && closed->is_object()) {
        std::string line =
            "Measured: Quorvello's savings are worth " + oneDecimal(total->get<double>()) + " W with the lid shut";
        const auto without = number(*closed, "without_savings");
        const auto with = number(*closed, "with_savings");
        if (without && with)
            line += " (" + oneDecimal(*without) + " W → " + oneDecimal(*with) + " W)";
        printLine(out, line);
    } else if (total && total->is_string()) {
        printLine(out, "Measured: " + total->get<std::string>());
    }
}

} // namespace

std::string textForm(const Json& value)
{
    // Taken out directly, because the JSON form would add quotes and escapes.
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_number_float())
        return Numbers::plain(value.get<double>());
    // Whole numbers also end here, as their JSON form is just their digits; a null prints as
    // "null".
    return JsonText::compact(value);
}

void printLine(std::ostream& out, std::string_view line)
{
    // The line feed is added after the escaping, so it stays a real one while any inside the text
    // cannot start a new line.
    out << Utf8::controlsEscaped(line) << '\n';
}

bool answered(const Json& reply)
{
    return !failed(reply) && !RequestClient::isReceived(reply);
}

int show(const Json& reply, bool json, Terminal& terminal)
{
    const bool received = RequestClient::isReceived(reply);
    // Failure is tested first, here and in the text branch below, so the status and the printed
    // message agree. The status is the same with JSON, where standard output carries failures too.
    const int status = failed(reply) ? 1 : received ? receivedStatus : 0;
    if (json) {
        terminal.out << JsonText::pretty(reply) << '\n';
        return status;
    }
    if (failed(reply))
        printLine(terminal.err, "quorvello: " + text(reply, "error").value_or("failed"));
    else if (received)
        printLine(terminal.err, "quorvello: " + text(reply, "message").value_or(""));
    else {
        printReply(reply, terminal.out);
        warnOfUnsaved(reply, terminal);
    }
    return status;
}

int showPower(const Json& reply, bool json, Terminal& terminal)
{
    // Passing true rather than `json` makes a failed or merely received report come out as JSON
    // even when text was asked for. Past this point the reply is an answer, hence the plain 0 at
    // the end.
    if (json || !answered(reply))
        return show(reply, true, terminal);
    std::ostream& out = terminal.out;
    const auto watts = number(reply, "system_watts");
    printLine(out, "Using " + (watts ? oneDecimal(*watts) : "?") + " W now (" + text(reply, "source").value_or("") +
                       "). Lid " + (isTrue(reply, "lid_closed") ? "closed" : "open") + ".");
    const auto open = number(reply, "learned_open_watts");
    const auto closed = number(reply, "learned_closed_watts");
    // The line compares the two figures, so one alone is not shown.
    if (open && closed)
        printLine(out, "Learned: " + withPoint(*open) + " W open, " + withPoint(*closed) + " W closed.");
    printSuspects(reply, out);
    printMeasured(reply, out);
    printLine(out, "Power test: " + textOf(reply, "power_test"));
    return 0;
}

int showSettings(const Json& reply, Terminal& terminal)
{
    std::ostream& out = terminal.out;
    if (const Json* settings = objects(member(reply, "settings"))) {
        for (const Json& row : *settings) {
            // Switches read as "on" or "off" here, where textForm would give 1 or 0.
            const std::string value = text(row, "type") == "bool" ? (isTrue(row, "value") ? "on" : "off")
                                                                   : textOf(row, "value");
            const Json* allowed = member(row, "allowed");
            // Without a list of allowed texts the brackets stay empty: "[]".
            const auto choices = allowed ? JsonRead::texts(*allowed) : std::nullopt;
            printLine(out, textOf(row, "key") + " = " + value + "   [" + (choices ? Text::joined(*choices, "|") : "") +
                               "]");
            std::string about = "    " + textOf(row, "description");
            if (const auto note = text(row, "note"))
                about += " (" + *note + ")";
            printLine(out, about);
        }
    }
    // Written even when no settings were listed, as are the closing lines.
    out << '\n';
    printLine(out, "Change with: quorvello set <key> <value>. Per-app rules: quorvello rule <app> leave|slow|pause. "
                   "File: " +
                       textOf(reply, "config_file"));
    warnOfUnsaved(reply, terminal);
    return 0;
}

} // namespace quorvello::CLI
