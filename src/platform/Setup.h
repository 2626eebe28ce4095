#pragma once

#include "core/PrivateFolder.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// A failure of the setup or its removal, told in one sentence for the person (what()).
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The person cancelled the administrator prompt: its command did not run.
class SetupCancelled : public SetupError {
public:
    using SetupError::SetupError;
};

// The one-time privileged setup and its removal. The program never runs as root: once, through the administrator
// prompt, it installs a sudoers rule that lets this user run exactly its power commands with `sudo -n`, together
// with the command-line link, and it keeps a per-user watchdog launch agent that puts recorded changes back when
// the app is gone. Every system path comes from SystemPaths, so under an emulated machine the rule, the commands
// and the watchdog name that machine's paths.
//
// Failures named here are thrown as SetupError; file errors as std::system_error or the filesystem's own.
namespace Setup {

// The command lines that the rule allows, in their order: pmset's sleep switch, power modes, sleep and relative
// wakes, tmutil's two verbs, and the removal of the rule and of the link.
std::vector<std::string> commands();
// The rule: a comment line, the command alias of `commands()` and the grant to `user`, each ending in a line end.
std::string sudoersText(std::string_view user);
// The user the rule is written for: the login name of the real user id, or "#<uid>" when the password database
// names none that the sudoers language takes as it is.
std::string ruleUser();

// The rule text staged for installation in a private folder of its own (0700) in the user's temporary folder, with
// its SHA-256 for the root command to check. The folder goes with it, whatever happened meanwhile.
class StagedRule {
public:
    explicit StagedRule(std::string_view text);

    const std::filesystem::path& file() const { return file_; }
    const std::string& digest() const { return digest_; }

private:
    PrivateFolder folder_;
    std::filesystem::path file_;
    std::string digest_;
};

// The root command that installs a staged rule and the command-line link: copies the rule beside the rule file
// under a name sudo ignores (root's own, 0440), refuses it unless it still has the staged digest, checks it with
// visudo, moves it in place and makes the link; a refused rule's copy is deleted again.
std::string installCommand(const StagedRule& staged);
// Installs the rule for ruleUser() and the link in one administrator prompt, then checks that sudo takes the rule
// (a rule without the wake commands is logged and taken). The staged text is gone afterwards in every case.
void installSudoers();
// Runs one /bin/sh command line as root through the administrator prompt, showing `prompt`. Cancelling throws
// SetupCancelled "Setup cancelled."; any other failure the script's message, or "Setup failed." when it has none.
void runAsAdmin(const std::string& command, const std::string& prompt);

// The running executable, or the one of the bundle in /Applications when it cannot be told.
std::string executablePath();
// The command line that links the command `quorvello` to the executable.
std::string cliLinkCommand();
// The command-line link points at this executable (read without resolving it further).
bool cliInstalled();
// The rule file exists and sudo lets this user switch sleep off without a password.
bool sudoReady();
// sudo also takes the wake, Time Machine and self-removal commands: the rule is the complete one.
bool wakeReady();
// What sudo takes of the rule, asked in one round.
struct SudoReadiness {
    // sudoReady().
    bool sleep = false;
    // wakeReady().
    bool wake = false;
};
// sudoReady() (only when `askSleep`; else false) and wakeReady() at once: the questions go to sudo together, so
// that the round takes as long as its slowest answer rather than as long as all of them.
SudoReadiness sudoReadiness(bool askSleep);
// Removes the rule and this program's link with one administrator prompt; no prompt when neither is there.
// Cancelling throws SetupCancelled "Removal cancelled.", and both stay.
void removeRuleAndLink();
// The rule, or this program's link, is still there: removeRuleAndLink() has something to remove.
bool ruleOrLinkLeft();
// Unloads and deletes the watchdog launch agent and its script.
void removeWatchdog();

// The watchdog launch agent: launchd runs watchdog.sh from the state folder at load and every 60 seconds.
inline constexpr std::string_view watchdogLabel = "com.zelmorand.quorvello.watchdog";
// "~/Library/LaunchAgents/com.zelmorand.quorvello.watchdog.plist".
std::filesystem::path watchdogPlist();
// "watchdog.sh" in the state folder.
std::filesystem::path watchdogScriptFile();
// "gui/<uid>/com.zelmorand.quorvello.watchdog".
std::string watchdogService();

// The script for the running executable, and for a given one.
std::string watchdogScript();
std::string watchdogScript(std::string_view executable);
// The launch agent's property list: exactly Label, ProgramArguments (/bin/sh and the script), StartInterval 60 and
// RunAtLoad.
std::string watchdogPropertyList();
// Writes the script (0700, private like every file of the state folder) and the property list and loads the
// agent, unloading an older one first.
void installWatchdog();
// Rewrites the script when it differs from the current text, while the agent is installed; errors are ignored.
void refreshWatchdogScript();
// The property list and the script both exist.
bool watchdogReady();
// launchd has the agent loaded.
bool watchdogLoaded();

} // namespace Setup

} // namespace quorvello
