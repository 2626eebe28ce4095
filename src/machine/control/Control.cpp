/*
 * The front of the control tool: a table of commands, the dispatch of the process's arguments to
 * one of them, and the reporting the commands share. main() looks the first argument up in the
 * table, checks that there is a machine to work on and passes the remaining arguments to the
 * entry's function, whose result becomes the exit status. The usage texts are printed from the
 * same table, so an entry added there is both runnable and documented.
 */
#include "machine/control/Control.h"

#include <iostream>

namespace quorvello::Control {

const std::vector<Command>& commands()
{
    // Built once, at the first call. The entries hold views, so their texts must outlive the
    // table, as string literals do. main() takes the first entry whose name matches, so names must
    // be unique.
    static const std::vector<Command> all = {
        {"init", "[--fresh]", "create the machine with its stand-ins (--fresh: also a new state)", init},
        {"app",
         "<executable> <bundle id> [<name>] [--display-name <name>] [--version <text>] [--icon <image>] "
         "[--ui-element] [--background-only] [--system]",
         "install an application bundle in /Applications (/System/Applications with --system), of this build's "
         "version unless --version names another",
         app},
        {"launch", "<bundle path>", "start an application bundle's executable as a running application", launch},
        {"dock", "[click <bundle id> | menu <bundle id> [--choose <title>]]",
         "list the apps in the Dock; click a running app's icon; print its Dock menu, and choose an item", dock},
        {"show", "[<json pointer>]", "print the state, or a part of it, as JSON", show},
        {"events", "", "follow the machine and print its events as they happen", events},
        {"knobs", "", "list the failure knobs and their settings", knobs},
        {"knob", "<name> fail|refuse|<status>|clear", "set or clear a failure knob", knob},
        {"prompt", "accept|cancel|fail|ask | answer accept|cancel|fail",
         "how the administrator password prompt answers; answer the prompt that waits", prompt},
        {"lid", "open|close|angle <degrees>|report <byte>...|none", "the lid and its angle sensor", lid},
        {"battery", "percent <n>|charger on|off|load <milliwatts>|update|none", "the battery and charger", battery},
        {"thermal", "nominal|fair|serious|critical", "the thermal state", thermal},
        {"display", "attach|detach <id>|on <id>|off <id>|brightness <id> <0..1>|notch <id> <inset> <left> <right>|none", "displays", display},
        {"sleep", "", "put the machine to sleep (unless sleep is disabled)", sleep},
        {"wake", "", "wake the machine", wake},
        {"lock", "", "lock the screen", lock},
        {"unlock", "", "unlock the screen", unlock},
        {"grace", "<seconds>|none", "the screen-lock grace period", grace},
        {"assertion", "add <pid> <type> <name> [options]|release <id>", "power assertions", assertion},
        {"simulator", "boot <name>|shutdown <name>|all", "simulator devices", simulator},
        {"energy", "watts-per-core <watts>|counter <pid> <nanojoules>", "per-process energy", energy},
        {"shortcuts", "[run <title or phrase> [<parameter>] [--wait <seconds>]]",
         "list the apps' actions and phrases; run one through its app and print the answer", shortcuts},
        {"launchd", "[--once]", "run the loaded launch agents (and the machine's clock) in the foreground", launchd},
        {"set", "<json pointer> <json value>", "set any value of the state", set},
        {"unset", "<json pointer>", "remove any value of the state", unset},
    };
    return all;
}

// Gives back 1 so that a command can report and leave in one statement, "return failed(...)".
int failed(std::string_view message)
{
    std::cerr << "quorvello-machine: " << message << "\n";
    return 1;
}

namespace {

void printUsage(std::ostream& out)
{
    out << "usage: quorvello-machine <command> [<argument> ...], with QUORVELLO_ROOT naming the machine\n";
    for (const Command& entry : commands())
        out << "  " << entry.name << " " << entry.usage << "\n      " << entry.what << "\n";
}

} // namespace

// For a known command it prints that command's line alone; for another name, such as the empty one
// main() passes, the whole list. Either way the text goes to standard error and the status is 2.
int usage(std::string_view command)
{
    for (const Command& entry : commands())
        if (entry.name == command) {
            std::cerr << "usage: quorvello-machine " << entry.name << " " << entry.usage << "\n";
            return 2;
        }
    printUsage(std::cerr);
    return 2;
}

// The edit runs inside Machine::update. Commands that need a result from it, such as a new id,
// capture a local by reference and must look at the status before using it.
int change(const Machine& machine, const std::function<void(MachineState&)>& edit)
{
    if (machine.update(edit))
        return 0;
    return failed("cannot change " + machine.stateFile());
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage("");
    const std::string name = argv[1];
    // Help that was asked for is a success: it goes to standard output with status 0, and needs no
    // machine.
    if (name == "help" || name == "-h" || name == "--help") {
        printUsage(std::cout);
        return 0;
    }
    // With only a command name, argc is 2 and the range is empty, so the arguments are an empty
    // vector.
    const Args args(argv + 2, argv + argc);
    for (const Command& command : commands()) {
        if (command.name != name)
            continue;
        const Machine machine = Machine::current();
        // The root "/" is refused for each command, init included, before anything is read or
        // changed.
        if (machine.root() == "/")
            return failed("set QUORVELLO_ROOT to the folder of an emulated machine, such as the build/machine that "
                          "scripts/run uses");
        // The function pointer tells init apart: it is the one command that may run before the
        // machine exists, since it creates it.
        if (command.run != init && !machine.exists())
            return failed("no machine at " + machine.root() + " (quorvello-machine init creates one)");
        return command.run(machine, args);
    }
    std::cerr << "quorvello-machine: unknown command " << name << "\n";
    return usage("");
}

} // namespace quorvello::Control
