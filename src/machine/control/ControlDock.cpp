/*
 * Shows and operates the Dock from the command line. The apps come from the machine's state, where
 * those with the regular activation policy count as being in the Dock; clicks and menus then go to
 * the app itself over DockLink, by the pid found there. An app is therefore looked up first, and
 * one not in the Dock is never contacted.
 */
#include "machine/control/Control.h"

#include "core/Utf8.h"
#include "machine/Applications.h"
#include "machine/DockLink.h"

#include <iostream>
#include <optional>

namespace quorvello::Control {

namespace {

using Policy = RunningApps::ActivationPolicy;

// A state that cannot be read gives an empty list, so listing then prints nothing and a lookup
// finds no app.
std::vector<RunningApps::App> inDock(const Machine& machine)
{
    std::vector<RunningApps::App> apps;
    if (const auto state = machine.read())
        for (RunningApps::App& app : Applications::running(*state))
            if (app.policy == Policy::regular)
                apps.push_back(std::move(app));
    return apps;
}

// The first app with the bundle id wins when several run with the same one. An app without a
// bundle id matches nothing, since an empty optional equals no string.
std::optional<RunningApps::App> iconOf(const Machine& machine, const std::string& bundleId)
{
    for (RunningApps::App& app : inDock(machine))
        if (app.bundleId == bundleId)
            return std::move(app);
    return std::nullopt;
}

// One line per item, a submenu's items indented under it: "[x]" for a checked item, "[ ]" for another, a greyed
// item followed by " (disabled)", a separator as dashes.
void printMenu(const std::vector<MenuItem>& items, const std::string& indent)
{
    for (const MenuItem& item : items) {
        if (item.separator) {
            std::cout << indent << "----\n";
            continue;
        }
        std::cout << indent << (item.checked ? "[x] " : "[ ] ") << Utf8::controlsEscaped(item.title)
                  << (item.enabled ? "" : " (disabled)") << "\n";
        // Each level adds four spaces; an item with an empty submenu prints nothing more, which
        // ends the recursion.
        printMenu(item.submenu, indent + "    ");
    }
}

int list(const Machine& machine)
{
    for (const RunningApps::App& app : inDock(machine))
        std::cout << app.pid << "\t" << Utf8::controlsEscaped(app.bundleId.value_or("-")) << "\t"
                  << Utf8::controlsEscaped(app.name.value_or("")) << "\n";
    return 0;
}

// Prints the menu first, then makes the choice if there is one, so the output shows what could be
// chosen even when the choice fails.
int menu(pid_t pid, const std::optional<std::string>& choice)
{
    const DockLink::Answer answer = DockLink::menu(pid);
    if (answer.error)
        return failed("the app does not answer: " + *answer.error);
    // With exceptions turned off, text that is not JSON yields a discarded value instead of
    // throwing.
    const auto items = DockLink::menuFromJson(Json::parse(answer.text, nullptr, false));
    if (!items) {
        std::cout << "(no menu)\n";
        // Having no menu is a plain answer when only printing, but a failure when an item was to
        // be chosen.
        return choice ? failed("the app has no Dock menu") : 0;
    }
    printMenu(*items, "");
    if (!choice)
        return 0;
    const DockLink::Answer chosen = DockLink::choose(pid, *choice);
    if (chosen.error)
        return failed("the app does not answer: " + *chosen.error);
    // Here a non-empty answer is the app's complaint and is printed as the error; an empty one
    // means the choice was made.
    return chosen.text.empty() ? 0 : failed(chosen.text);
}

} // namespace

int dock(const Machine& machine, const Args& args)
{
    if (args.empty())
        return list(machine);
    const bool click = args[0] == "click" && args.size() == 2;
    // Only two or four arguments fit: "menu <id> --choose" without a title has three and gets the
    // usage text. Once past this check args[1] exists.
    const bool withMenu = args[0] == "menu" && (args.size() == 2 || (args.size() == 4 && args[2] == "--choose"));
    if (!click && !withMenu)
        return usage("dock");
    const auto app = iconOf(machine, args[1]);
    if (!app)
        return failed(args[1] + " is not in the Dock");
    if (click) {
        const DockLink::Answer answer = DockLink::reopen(app->pid);
        return answer.error ? failed("the app does not answer: " + *answer.error) : 0;
    }
    return menu(app->pid, args.size() == 4 ? std::optional(args[3]) : std::nullopt);
}

} // namespace quorvello::Control
