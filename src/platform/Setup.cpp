// The command-line link, and the removal of what the setup installed.
#include "platform/Setup.h"

#include "core/Text.h"
#include "host/Host.h"
#include "platform/SetupCommands.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

namespace quorvello::Setup {

namespace {

constexpr std::string_view removalPrompt =
    "Quorvello needs your password to remove its sleep permission and the quorvello command.";

// The root commands that remove what is left of the rule and this program's link.
std::vector<std::string> ruleAndLinkRemovals()
{
    std::vector<std::string> rootCommands;
    if (ruleExists())
        rootCommands.push_back(shellLine(removal(SystemPaths::sudoersRule)));
    if (cliInstalled())
        rootCommands.push_back(shellLine(removal(SystemPaths::cliLink)));
    return rootCommands;
}

} // namespace

std::string executablePath()
{
    return Host::current().mainBundle->executablePath().value_or(SystemPaths::appExecutable.resolved());
}

// With -n, a link already in place that points at a folder is replaced itself: followed, the new link would land
// inside that folder, wherever it names.
std::string cliLinkCommand()
{
    return shellLine({SystemPaths::mkdir.resolved(), "-p", SystemPaths::cliLinkDir.resolved()}) + " && "
        + Text::shellWord(SystemPaths::ln.resolved()) + " -sfn " + Text::shellQuoted(executablePath()) + " "
        + Text::shellWord(SystemPaths::cliLink.resolved());
}

bool cliInstalled()
{
    std::error_code error;
    const auto target = std::filesystem::read_symlink(SystemPaths::cliLink.resolved(), error);
    return !error && target.string() == executablePath();
}

bool ruleOrLinkLeft()
{
    return !ruleAndLinkRemovals().empty();
}

void removeRuleAndLink()
{
    const auto rootCommands = ruleAndLinkRemovals();
    if (rootCommands.empty())
        return;
    try {
        runAsAdmin(Text::joined(rootCommands, " && "), std::string(removalPrompt));
    } catch (const SetupCancelled&) {
        throw SetupCancelled("Removal cancelled.");
    }
}

void removeWatchdog()
{
    Shell::run(SystemPaths::launchctl.resolved(), {"bootout", watchdogService()});
    StateFiles::remove(watchdogPlist());
    StateFiles::remove(watchdogScriptFile());
}

} // namespace quorvello::Setup
