// Showing and editing the state as it is stored, and the failure knobs.
#include "machine/Knobs.h"
#include "machine/control/Control.h"

#include <iostream>

namespace quorvello::Control {

namespace {

// Empty text gives the pointer to the whole document. Other text must start with a slash, as in
// "/a/b"; "a/b" makes the constructor throw and gives nullopt.
std::optional<Json::json_pointer> pointer(const std::string& text)
{
    try {
        return Json::json_pointer(text);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// JSON text, or else the text itself as a string.
Json valueOf(const std::string& text)
{
    // So 5 becomes a number and true a boolean, while hello, which isn't JSON, becomes the string
    // "hello". To store the string "5", the argument must include the quotes.
    return JsonText::parse(text).value_or(Json(text));
}

} // namespace

int show(const Machine& machine, const Args& args)
{
    if (args.size() > 1)
        return usage("show");
    auto state = machine.read();
    if (!state)
        return failed("cannot read " + machine.stateFile());
    auto where = pointer(args.empty() ? "" : args[0]);
    if (!where)
        return usage("show");
    // Asked first because at() throws on a path that isn't there. It can't fail for the empty
    // pointer, so args[0] exists whenever the message is built.
    if (!state->json().contains(*where))
        return failed("the state has no " + args[0]);
    std::cout << JsonText::pretty(state->json().at(*where)) << "\n";
    return 0;
}

int set(const Machine& machine, const Args& args)
{
    auto where = args.size() == 2 ? pointer(args[0]) : std::nullopt;
    // The empty pointer names the whole document, which may be shown but not replaced from here.
    if (!where || where->empty())
        return usage("set");
    bool done = false;
    int status = change(machine, [&](MachineState& state) {
        try {
            // Missing object members on the way are created. A path that leads through a number or
            // a string throws instead, which leaves done false and is reported below.
            state.json()[*where] = valueOf(args[1]);
            done = true;
        } catch (const Json::exception&) {
        }
    });
    // A failure of the change itself comes first; done matters only when the change went through.
    return status != 0 || done ? status : failed("cannot set " + args[0]);
}

int unset(const Machine& machine, const Args& args)
{
    auto where = args.size() == 1 ? pointer(args[0]) : std::nullopt;
    if (!where || where->empty())
        return usage("unset");
    bool done = false;
    int status = change(machine, [&](MachineState& state) {
        Json& document = state.json();
        const auto parent = where->parent_pointer();
        if (!document.contains(*where))
            return;
        Json& container = document.at(parent);
        // An object loses the member by its key, an array the element by its index: "/list/2"
        // erases index 2 of "/list" and later elements move down. The contains() check above has
        // already established that the last part is a valid index, so stoul can read it.
        if (container.is_object())
            container.erase(where->back());
        else
            container.erase(std::stoul(where->back()));
        done = true;
    });
    return status != 0 || done ? status : failed("the state has no " + args[0]);
}

int knobs(const Machine& machine, const Args& args)
{
    if (!args.empty())
        return usage("knobs");
    auto state = machine.read();
    if (!state)
        return failed("cannot read " + machine.stateFile());
    for (const auto& knob : Knobs::all()) {
        // A null pointer means the knob isn't set, and is shown as "-".
        const Json* value = state->knob(knob.name);
        std::cout << knob.name << "\t" << (value ? JsonText::compact(*value) : "-") << "\t" << knob.what << "\n";
    }
    return 0;
}

int knob(const Machine& machine, const Args& args)
{
    if (args.size() != 2)
        return usage("knob");
    const std::string& name = args[0];
    if (!Knobs::known(name))
        return failed("no knob " + name + " (quorvello-machine knobs lists them)");
    // Handled before the value is parsed, so the bare word clear can't be stored as a value.
    if (args[1] == "clear")
        return change(machine, [&](MachineState& state) { state.clearKnob(name); });
    const Json value = valueOf(args[1]);
    if (!Knobs::accepts(name, value))
        return usage("knob");
    return change(machine, [&](MachineState& state) { state.setKnob(name, value); });
}

int prompt(const Machine& machine, const Args& args)
{
    if (args.size() == 2 && args[0] == "answer") {
        // The answer is checked as a plain string against what the knob accepts, but "ask" is a
        // setting and no answer.
        if (!Knobs::accepts("prompt", Json(args[1])) || args[1] == "ask")
            return usage("prompt");
        bool waiting = false;
        const int changed = change(machine, [&](MachineState& state) {
            auto pending = state.pendingPrompt();
            // A prompt that already has an answer doesn't count as waiting, so a second answer
            // can't replace the first.
            waiting = pending && !pending->answer;
            if (!waiting)
                return;
            pending->answer = args[1] == "accept" ? PromptAnswer::accept
                : args[1] == "cancel"             ? PromptAnswer::cancel
                                                  : PromptAnswer::fail;
            state.setPendingPrompt(pending);
        });
        return changed != 0 ? changed : waiting ? 0 : failed("no password prompt is waiting for an answer");
    }
    if (args.size() != 1 || !Knobs::accepts("prompt", Json(args[0])))
        return usage("prompt");
    return change(machine, [&](MachineState& state) { state.setKnob("prompt", args[0]); });
}

} // namespace quorvello::Control
