// The watchdog launch agent: its property list, its installation into launchd and its checks.
#include "platform/Setup.h"

#include "core/Files.h"
#include "core/PropertyList.h"
#include "core/Text.h"
#include "host/SystemPaths.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorvello::Setup {

namespace {

// launchd's domain of this user's agents.
std::string launchDomain()
{
    // For uid 501 this is "gui/501".
    return "gui/" + std::to_string(::getuid());
}

Shell::Result launchctl(const std::vector<std::string>& args)
{
    return Shell::run(SystemPaths::launchctl.resolved(), args);
}

void write(std::string_view text, const std::filesystem::path& file, mode_t mode)
{
    // Relies on errno still being the one that the failed write left, so nothing may come between
    // the two.
    if (!StateFiles::writeAtomically(text, file, mode))
        throw std::system_error(errno, std::generic_category(), "Couldn't write " + file.string());
}

} // namespace

std::filesystem::path watchdogPlist()
{
    return Files::home() / "Library" / "LaunchAgents" / (std::string(watchdogLabel) + ".plist");
}

std::filesystem::path watchdogScriptFile()
{
    return StateFiles::file("watchdog.sh");
}

std::string watchdogService()
{
    return launchDomain() + "/" + std::string(watchdogLabel);
}

std::string watchdogPropertyList()
{
    // The script's path is an argument of its own, so the blank in "Application Support" needs no
    // quoting. launchd starts the script when the agent is loaded and then every 60 seconds.
    const Json agent = {
        {"Label", watchdogLabel},
        {"ProgramArguments", {SystemPaths::sh.resolved(), watchdogScriptFile().string()}},
        {"StartInterval", 60},
        {"RunAtLoad", true},
    };
    return *PropertyList::xml(agent);
}

void installWatchdog()
{
    // The script goes first, so that the property list never names a script that has not been
    // written yet.
    write(watchdogScript(), watchdogScriptFile(), 0700);
    if (!Files::createFolders(watchdogPlist().parent_path()))
        throw std::system_error(errno, std::generic_category(),
                                "Couldn't make " + watchdogPlist().parent_path().string());
    write(watchdogPropertyList(), watchdogPlist(), 0644);

    // Unloads an earlier copy so that launchd reads the new property list. The result is ignored,
    // as this fails when nothing was loaded.
    launchctl({"bootout", watchdogService()});
    const Shell::Result loaded = launchctl({"bootstrap", launchDomain(), watchdogPlist().string()});
    if (loaded.code == 0)
        return;
    // Loaded already under the same label: launchd refuses a second copy but runs the first.
    const Shell::Result described = launchctl({"print", watchdogService()});
    if (described.code == 0 && described.out.find(watchdogLabel) != std::string::npos)
        return;
    // Reports what `bootstrap` printed, not the later `print`, which only served to look for a
    // running copy.
    throw SetupError("Couldn't start the watchdog: " + std::string(Text::trimmed(loaded.out)));
}

void refreshWatchdogScript()
{
    // Updates an existing installation only; it never creates one.
    if (!watchdogReady())
        return;
    const std::string script = watchdogScript();
    // An unreadable script compares as different and is written again. launchd needs no reload,
    // since the property list holds only the script's path.
    if (StateFiles::read(watchdogScriptFile()) != script)
        StateFiles::writeAtomically(script, watchdogScriptFile(), 0700);
}

bool watchdogReady()
{
    // Looks at the two files only; whether launchd has the agent is for watchdogLoaded() to tell.
    return StateFiles::exists(watchdogPlist()) && StateFiles::exists(watchdogScriptFile());
}

bool watchdogLoaded()
{
    return launchctl({"print", watchdogService()}).code == 0;
}

} // namespace quorvello::Setup
