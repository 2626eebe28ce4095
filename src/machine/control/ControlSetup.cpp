// Creating a machine and installing applications in it.
#include "core/Files.h"
#include "core/PropertyList.h"
#include "host/SystemPaths.h"
#include "machine/control/Control.h"
#include "machine/tools/StandIns.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace quorvello::Control {

namespace {

namespace fs = std::filesystem;

// The system's own tools that the program runs by their system paths and that this machine has as well: the
// machine links them to this machine's copies.
const std::vector<SystemPath>& hostTools()
{
    static const std::vector<SystemPath> tools = {
        SystemPaths::env, SystemPaths::sh,      SystemPaths::rm,     SystemPaths::mkdir,  SystemPaths::ln,
        SystemPaths::mv,  SystemPaths::install, SystemPaths::visudo, SystemPaths::shasum,
    };
    return tools;
}

// The folders a Mac has that the program writes into.
const std::vector<SystemPath>& folders()
{
    static const std::vector<SystemPath> all = {
        SystemPaths::sudoersDir, SystemPaths::cliLinkDir, SystemPaths::applications,
        SystemPath("/Library/Preferences"),
    };
    return all;
}

// Makes `link` a symbolic link to `target`, replacing whatever was there.
bool relink(const fs::path& link, const fs::path& target)
{
    std::error_code error;
    fs::create_directories(link.parent_path(), error);
    fs::remove(link, error);
    fs::create_symlink(target, link, error);
    return !error;
}

} // namespace

int init(const Machine& machine, const Args& args)
{
    const bool fresh = args == Args{"--fresh"};
    if (!args.empty() && !fresh)
        return usage("init");
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return failed("cannot find this executable");
    for (const SystemPath& folder : folders())
        fs::create_directories(machine.path(folder.named()), error);
    for (const auto& standIn : StandIns::all())
        if (!relink(machine.path(standIn.path.named()), self))
            return failed("cannot install " + machine.path(standIn.path.named()));
    for (const SystemPath& tool : hostTools())
        if (fs::exists(tool.named()) && !relink(machine.path(tool.named()), tool.named()))
            return failed("cannot install " + machine.path(tool.named()));
    if ((fresh || !machine.exists()) && !machine.write(MachineState::fresh()))
        return failed("cannot write " + machine.stateFile());
    return 0;
}

int app(const Machine& machine, const Args& args)
{
    if (args.size() < 2 || args.size() > 3)
        return usage("app");
    const fs::path executable = args[0];
    const std::string name = args.size() == 3 ? args[2] : executable.filename().string();
    const fs::path bundle = machine.path(std::string(SystemPaths::applications.named()) + "/" + name + ".app");
    const fs::path target = bundle / "Contents" / "MacOS" / name;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // A copy, not a link: the app finds its bundle from the path of its own executable.
    fs::copy_file(executable, target, fs::copy_options::overwrite_existing, error);
    if (error)
        return failed("cannot copy " + executable.string() + ": " + error.message());
    const Json info = {{"CFBundleExecutable", name}, {"CFBundleIdentifier", args[1]},
                       {"CFBundleName", name},       {"CFBundlePackageType", "APPL"}};
    if (!Files::replace(*PropertyList::xml(info), bundle / "Contents" / "Info.plist", 0644, Files::Flush::none))
        return failed("cannot write " + (bundle / "Contents" / "Info.plist").string());
    std::cout << bundle.string() << "\n";
    return 0;
}

} // namespace quorvello::Control
