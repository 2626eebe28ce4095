/*
 * Drives an emulated machine in a temporary root by running the quorvello-machine executable and
 * the programs inside that root. The constructor sets QUORVELLO_ROOT before it runs `init`, and
 * throws when that fails. Afterwards control() and run() act on the machine, while state() and
 * events() look at it through machine_. launch() notes each app it starts, for the destructor to
 * end.
 */
#include "support/TempMachine.h"

#include "core/Files.h"
#include "host/ProcFs.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace quorvello::testing {

std::string machineExecutable()
{
    return QUORVELLO_MACHINE_EXE;
}

TempMachine::TempMachine()
    : dir_("quorvello-root"), root_("QUORVELLO_ROOT", dir_.path().string()), machine_(dir_.path().string())
{
    auto result = control({"init"});
    if (result.code != 0)
        throw std::runtime_error("quorvello-machine init failed: " + result.out);
}

TempMachine::~TempMachine()
{
    // Runs before the members are destroyed, so the root and its variable are still there for the
    // shutdown. An app is killed only if its start time still matches, since the pid of one that
    // ended may belong to another process by now.
    control({"simulator", "shutdown", "all"});
    for (const auto& [pid, start] : launched_)
        if (ProcFs::isSame(pid, start))
            ::kill(pid, SIGKILL);
}

pid_t TempMachine::launch(const std::string& bundlePath)
{
    const auto result = control({"launch", bundlePath});
    if (result.code != 0)
        throw std::runtime_error("cannot launch " + bundlePath + ": " + result.out);
    // Reads the leading number and ignores what follows, such as a newline; output that does not
    // start with a number throws.
    const auto pid = static_cast<pid_t>(std::stol(result.out));
    launched_.emplace_back(pid, ProcFs::startTime(pid).value_or(0));
    return pid;
}

MachineState TempMachine::state() const
{
    auto state = machine_.read();
    // Marks the test as failed but lets it go on, with a default state in place of the unreadable
    // one.
    EXPECT_TRUE(state);
    return state.value_or(MachineState());
}

std::vector<std::string> TempMachine::events() const
{
    std::vector<std::string> lines;
    // A log that cannot be read, as after forgetEvents(), counts as one without lines.
    std::istringstream log(Files::read(machine_.eventsLog()).value_or(""));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

void TempMachine::forgetEvents() const
{
    std::filesystem::remove(machine_.eventsLog());
}

Shell::Result TempMachine::control(const std::vector<std::string>& args) const
{
    return Shell::run(machineExecutable(), args);
}

Shell::Result TempMachine::run(std::string_view systemPath, const std::vector<std::string>& args) const
{
    return Shell::run(path(systemPath), args);
}

void TempMachine::installRule(const std::string& text, const std::string& name) const
{
    writeText(path("/private/etc/sudoers.d/") + name, text, std::filesystem::perms(0440));
}

void TempMachine::allowPmset(const std::vector<std::string>& argumentLines) const
{
    // Joins the commands with commas, as a sudoers alias lists them: "-a disablesleep 0" and "-a
    // disablesleep 1" become two entries, each with the full path of the machine's pmset. An
    // argument line must not hold a bare comma, which would end its command early.
    std::string commands;
    for (const std::string& arguments : argumentLines)
        commands += (commands.empty() ? "" : ", ") + path("/usr/bin/pmset") + " " + arguments;
    installRule("Cmnd_Alias QUORVELLO_PMSET = " + commands + "\n" + ::getpwuid(::getuid())->pw_name
                + " ALL=(root) NOPASSWD: QUORVELLO_PMSET\n");
}

} // namespace quorvello::testing
