// The sudoers rule: its whitelist and text, its staging and installation, and the probes that tell whether sudo
// takes it.
#include "platform/Setup.h"

#include "core/Files.h"
#include "core/Sha256.h"
#include "core/Text.h"
#include "host/SystemLog.h"
#include "platform/SetupCommands.h"
#include "platform/Shell.h"
#include "platform/WakePlan.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <system_error>

namespace quorvello::Setup {

namespace {

// Shown by the administrator prompt when installSudoers() runs the install command.
constexpr std::string_view installPrompt =
    "Quorvello needs your password once to control sleep while the lid is closed.";

// Sudo compares the arguments in a rule word for word, so each permitted value needs an entry of
// its own: this rule covers `powermode 2` but not `powermode 3`. A new passwordless command has to
// be listed here in exactly the words it will be run with.
std::vector<Words> whitelist()
{
    std::vector<Words> lines = {
        pmset({"-a", "disablesleep", "1"}), pmset({"-a", "disablesleep", "0"}), pmset({"-b", "powermode", "0"}),
        pmset({"-b", "powermode", "1"}),    pmset({"-b", "powermode", "2"}),    pmset({"-b", "lowpowermode", "0"}),
        pmset({"-b", "lowpowermode", "1"}), pmset({"sleepnow"}),
    };
    for (int step : WakePlan::steps)
        lines.push_back(pmset({"relative", "wake", std::to_string(step)}));
    lines.push_back(tmutil("disable"));
    lines.push_back(tmutil("enable"));
    lines.push_back(removal(SystemPaths::sudoersRule));
    lines.push_back(removal(SystemPaths::cliLink));
    return lines;
}

// sudo lets this user run the command line without a password (`sudo -n -l` exits 0).
bool sudoAccepts(const Words& line)
{
    // With a command after it, `-l` only asks about that command and runs nothing; `-n` turns a
    // needed password into a failure instead of a prompt. A sudo that cannot be started gives -1,
    // which also counts as no.
    Words args{"-n", "-l"};
    args.insert(args.end(), line.begin(), line.end());
    return Shell::runPrivileged(SystemPaths::sudo.resolved(), args).code == 0;
}

// The lines that the complete rule adds to the sleep switch, each of which sudo must take.
std::vector<Words> wakeLines()
{
    // The 900 has to be one of WakePlan::steps, because the whitelist names `relative wake` for
    // those steps alone.
    return {pmset({"relative", "wake", "900"}), tmutil("enable"), removal(SystemPaths::sudoersRule)};
}

// Whether sudo takes each of the lines, asked all at once: the first here, the others on threads of their own (or
// here too when no thread can be had).
std::vector<bool> sudoAcceptsEach(const std::vector<Words>& lines)
{
    std::vector<std::future<bool>> others;
    // Each task borrows its line by reference, so `lines` must stay unchanged until every get()
    // below has returned. A deferred task runs inside that get().
    for (std::size_t i = 1; i < lines.size(); ++i)
        others.push_back(std::async(std::launch::async | std::launch::deferred, sudoAccepts, std::cref(lines[i])));
    std::vector<bool> accepted;
    if (!lines.empty())
        accepted.push_back(sudoAccepts(lines.front()));
    // Collected in the order they were started, so accepted[i] answers lines[i]; sudoReadiness()
    // relies on that.
    for (auto& other : others)
        accepted.push_back(other.get());
    return accepted;
}

// A name the sudoers language reads as one user name without quoting or escapes.
bool plainUserName(std::string_view name)
{
    // "jane.doe" passes. A blank, comma, backslash, '%' or '#' fails, and so does a leading '-';
    // ruleUser() then names the user by number.
    return !name.empty() && name.front() != '-' && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.';
    });
}

} // namespace

std::vector<std::string> commands()
{
    std::vector<std::string> lines;
    for (const Words& line : whitelist())
        lines.push_back(ruleLine(line));
    return lines;
}

std::string sudoersText(std::string_view user)
{
    return "# Installed by Quorvello. Lets Quorvello flip only these power switches without a password.\n"
           "Cmnd_Alias QUORVELLO_PMSET = "
        + Text::joined(commands(), ", ") + "\n" + std::string(user) + " ALL=(root) NOPASSWD: QUORVELLO_PMSET\n";
}

std::string ruleUser()
{
    const uid_t uid = ::getuid();
    const passwd* entry = ::getpwuid(uid);
    if (entry && plainUserName(entry->pw_name))
        return entry->pw_name;
    // Sudoers reads "#501" as the user with uid 501, which works for an account without an entry
    // or with a name that would need escapes.
    return "#" + std::to_string(uid);
}

// The digest is taken from the text in memory, not read back from the file, so a file altered
// after the write no longer matches it.
StagedRule::StagedRule(std::string_view text)
    : folder_("quorvello-setup"), file_(folder_.path() / "quorvello-sudoers"), digest_(Sha256::hex(text))
{
    if (!folder_.made())
        throw std::system_error(errno, std::generic_category(), "Couldn't make a private temporary folder");
    if (!Files::replace(text, file_, 0600, Files::Flush::toDisk))
        throw std::system_error(errno, std::generic_category(), "Couldn't write " + file_.string());
}

std::string installCommand(const StagedRule& staged)
{
    const std::string staging = Text::shellWord(SystemPaths::sudoersStaging.resolved());
    const auto word = [](const SystemPath& path) { return Text::shellWord(path.resolved()); };
    // The order matters: the file is first copied to a root-owned staging path, and the digest and
    // syntax checks read that copy, not the user's file. Only a copy that passes both is moved to
    // the rule's name. For standard input shasum prints the hash, two blanks and "-", hence the "
    // -" after the digest.
    const std::vector<std::string> steps = {
        word(SystemPaths::mkdir) + " -p " + word(SystemPaths::sudoersDir),
        word(SystemPaths::install) + " -m 0440 -o root -g root " + Text::shellQuoted(staged.file().string()) + " "
            + staging,
        "{ [ \"$(" + word(SystemPaths::shasum) + " -a 256 < " + staging + ")\" = '" + staged.digest()
            + "  -' ] || { echo 'The sudoers rule changed before it could be installed.' >&2; false; }; }",
        word(SystemPaths::visudo) + " -cf " + staging,
        word(SystemPaths::mv) + " -f " + staging + " " + word(SystemPaths::sudoersRule),
        cliLinkCommand(),
    };
    // The first failing step skips the rest, deletes the staging copy and makes the whole command
    // fail. If only the last step fails, the rule has already been moved into place and stays
    // there.
    return Text::joined(steps, " && ") + " || { " + shellLine(removal(SystemPaths::sudoersStaging)) + "; false; }";
}

void installSudoers()
{
    {
        // The staged file must outlive runAsAdmin(), because the command copies from it; the block
        // ends its life right after.
        const StagedRule staged(sudoersText(ruleUser()));
        runAsAdmin(installCommand(staged), std::string(installPrompt));
    }
    if (!sudoReady())
        throw SetupError("Installed, but sudo isn't accepting it yet. Try Set up again.");
    // Refused wake commands are only logged, so the setup still counts as done once the sleep
    // switch works.
    if (!wakeReady())
        SystemLog::write("Quorvello: sudoers installed but the wake commands aren't accepted");
}

bool sudoReady()
{
    // Testing for the file first avoids a sudo run, and keeps a user whom some other rule lets run
    // pmset from being reported as set up.
    return ruleExists() && sudoAccepts(pmset({"-a", "disablesleep", "1"}));
}

bool wakeReady()
{
    // Asks one line after another and stops at the first refusal, unlike sudoReadiness(), which
    // asks them all at once.
    return std::ranges::all_of(wakeLines(), sudoAccepts);
}

SudoReadiness sudoReadiness(bool askSleep)
{
    std::vector<Words> lines = wakeLines();
    // Without the rule file the sleep probe is dropped and `sleep` comes out false, as in
    // sudoReady().
    askSleep = askSleep && ruleExists();
    if (askSleep)
        lines.insert(lines.begin(), pmset({"-a", "disablesleep", "1"}));
    const std::vector<bool> accepted = sudoAcceptsEach(lines);
    // With the sleep probe there are four answers: the first is for sleep, the other three for
    // wake. Without it all three are for wake.
    const auto wake = accepted.begin() + (askSleep ? 1 : 0);
    return {.sleep = askSleep && accepted.front(), .wake = std::all_of(wake, accepted.end(), std::identity())};
}

} // namespace quorvello::Setup
