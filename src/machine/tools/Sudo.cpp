// sudo: runs exactly the command lines that the rule files installed in the machine's sudoers.d allow, for
// whoever calls it, root included; `-l` lists or checks as the real one does. The command runs with the caller's
// identity and environment, plus the root and sudo's own variables.
#include "core/Files.h"
#include "core/Text.h"
#include "machine/tools/StandIns.h"
#include "machine/Knobs.h"
#include "machine/tools/SudoRules.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>
#include <variant>

namespace quorvello::StandIns {

namespace {

// The first rule file that does not parse, with the line the parser gave.
struct RulesError {
    std::string file;
    int line;
};

// The grants of every rule file that sudo reads from sudoers.d: names without a dot that do not end in "~",
// in the order of their names.
std::variant<std::vector<SudoRules::Grant>, RulesError> loadRules(const Machine& machine)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    // With an error code the iterator does not throw for a missing folder but starts at its end,
    // which leaves no files and so no grants.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(machine.path(SystemPaths::sudoersDir.named()), error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.find('.') == std::string::npos && !name.ends_with('~'))
            files.push_back(entry.path());
    }
    // A folder is listed in no particular order; sorting makes the order of the grants depend on
    // the file names alone.
    std::sort(files.begin(), files.end());
    std::vector<SudoRules::Grant> grants;
    for (const auto& file : files) {
        auto parsed = SudoRules::parse(Files::read(file).value_or(""));
        // One file with a syntax error discards the grants of all the others, and sudo then stops.
        if (auto* syntax = std::get_if<SudoRules::SyntaxError>(&parsed))
            return RulesError{file.string(), syntax->line};
        auto& more = std::get<std::vector<SudoRules::Grant>>(parsed);
        grants.insert(grants.end(), more.begin(), more.end());
    }
    return grants;
}

// Falls back to the number, such as "501", when the user database has no entry for the caller's
// real user id.
std::string loginName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_name : std::to_string(::getuid());
}

std::string hostName()
{
    // The buffer starts as zeros and its last byte is kept out of the call, so the name is
    // terminated even if it had to be cut.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Replaces this process with the command, so it returns only on failure. The variables are set
// first because execv hands on the environment as it is at that moment. command[0] has to be a
// path, as execv does not search PATH, and the command must not be empty.
int execute(const std::vector<std::string>& command)
{
    ::setenv("SUDO_USER", loginName().c_str(), 1);
    ::setenv("SUDO_UID", std::to_string(::getuid()).c_str(), 1);
    ::setenv("SUDO_GID", std::to_string(::getgid()).c_str(), 1);
    ::setenv("SUDO_COMMAND", Text::joined(command, " ").c_str(), 1);
    // The pointers lead into the strings of `command`, which must stay unchanged until execv. The
    // cast is there because execv takes pointers to non-const characters.
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::cerr << "sudo: " << command[0] << ": command not found\n";
    return 1;
}

} // namespace

int sudo(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    // The wait comes before the arguments are looked at, so wrong usage is delayed as well.
    std::this_thread::sleep_for(Knobs::wait(*current, "sudo.slow"));
    bool list = false;
    std::size_t first = 0;
    // Options end at "--" or at the first word that is not one; the rest belongs to the command.
    // For "-nl /usr/bin/pmset -g" the loop stops with first at 1, so "-g" goes to pmset. A lone
    // "-" also starts the command.
    for (; first < invocation.args.size(); ++first) {
        const std::string& arg = invocation.args[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-')
            break;
        // Letters may be joined, so "-nl" is read as -n and -l.
        for (char option : arg.substr(1)) {
            if (option == 'l')
                list = true;
            else if (option != 'n')  // never prompting is all this sudo can do
                return fail(invocation, std::string("unsupported option -") + option);
        }
    }
    const std::vector<std::string> command(invocation.args.begin() + static_cast<long>(first),
                                           invocation.args.end());
    // An empty command is fine with -l, which then lists everything the user may run.
    if (!list && command.empty())
        return fail(invocation, "usage: sudo [-n] [-l] <command> [<argument> ...]");

    // Loaded before the branches below, so a broken rule file stops -l just as it stops a command.
    auto rules = loadRules(invocation.machine);
    if (auto* error = std::get_if<RulesError>(&rules)) {
        std::cerr << "sudo: parse error in " << error->file << " near line " << error->line
                  << "\nsudo: no valid sudoers sources found, quitting\n";
        return 1;
    }
    const auto& grants = std::get<std::vector<SudoRules::Grant>>(rules);
    const std::string user = loginName(), host = hostName();
    // The plain listing is finished before the knob is asked, so the sudo knob affects only calls
    // that name a command.
    if (list && command.empty()) {
        auto lines = SudoRules::listing(grants, user, host);
        if (lines.empty()) {
            std::cerr << "Sorry, user " << user << " may not run sudo on " << host << ".\n";
            return 1;
        }
        std::cout << "User " << user << " may run the following commands on " << host << ":\n";
        for (const auto& line : lines)
            std::cout << "    " << line << "\n";
        return 0;
    }
    if (auto status = knobFailure(invocation, *current, "sudo", Text::joined(command, " ")))
        return *status;
    const auto verdict = SudoRules::check(grants, user, host, command);
    // With -l and a command the answer lies in the status: an allowed command is printed with 0,
    // and any other verdict gives 1 without a message. Nothing is run.
    if (list) {
        if (verdict != SudoRules::Verdict::allowed)
            return 1;
        std::cout << Text::joined(command, " ") << "\n";
        return 0;
    }
    if (verdict == SudoRules::Verdict::notAllowed) {
        std::cerr << "Sorry, user " << user << " is not allowed to execute '" << Text::joined(command, " ") << "' as root on "
                  << host << ".\n";
        return 1;
    }
    if (verdict == SudoRules::Verdict::passwordRequired)
        return fail(invocation, "a password is required");
    // Both refusals have returned by now. When the command starts, its exit status becomes that of
    // sudo, as it runs in this same process.
    return execute(command);
}

} // namespace quorvello::StandIns
