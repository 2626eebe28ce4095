// Creating a machine, installing applications in it and launching them.
#include "core/Files.h"
#include "core/PropertyList.h"
#include "host/AppBundle.h"
#include "host/SystemPaths.h"
#include "machine/Applications.h"
#include "machine/Sounds.h"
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
        SystemPaths::sudoersDir,         SystemPaths::cliLinkDir, SystemPaths::applications,
        SystemPaths::systemApplications, SystemPath("/Library/Preferences"),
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

// Makes `file` the executable `target` under another name: a hard link, or a copy where none can be made.
bool install(const fs::path& file, const fs::path& target)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    fs::remove(file, error);
    fs::create_hard_link(target, file, error);
    if (error)
        fs::copy_file(target, file, error);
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
    for (const auto& standIn : StandIns::all()) {
        const fs::path file = machine.path(standIn.path.named());
        if (!(standIn.ownFile ? install(file, self) : relink(file, self)))
            return failed("cannot install " + file.string());
    }
    for (const SystemPath& tool : hostTools())
        if (fs::exists(tool.named()) && !relink(machine.path(tool.named()), tool.named()))
            return failed("cannot install " + machine.path(tool.named()));
    if (!Sounds::install(machine))
        return failed("cannot install the sounds in " + machine.path(SystemPaths::systemSounds.named()));
    if ((fresh || !machine.exists()) && !machine.write(MachineState::fresh()))
        return failed("cannot write " + machine.stateFile());
    return 0;
}

// app <executable> <bundle id> [<name>] [--display-name <name>] [--version <text>] [--icon <image>]
// [--ui-element] [--background-only] [--system]
int app(const Machine& machine, const Args& args)
{
    Args words;
    Json info = {{"CFBundlePackageType", "APPL"}, {"CFBundleShortVersionString", QUORVELLO_VERSION}};
    SystemPath folder = SystemPaths::applications;
    std::optional<fs::path> icon;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--system")
            folder = SystemPaths::systemApplications;
        else if (args[i] == "--display-name" && i + 1 < args.size())
            info["CFBundleDisplayName"] = args[++i];
        else if (args[i] == "--version" && i + 1 < args.size())
            info["CFBundleShortVersionString"] = args[++i];
        else if (args[i] == "--icon" && i + 1 < args.size())
            icon = args[++i];
        else if (args[i] == "--ui-element")
            info["LSUIElement"] = true;
        else if (args[i] == "--background-only")
            info["LSBackgroundOnly"] = true;
        else if (args[i].starts_with("--"))
            return usage("app");
        else
            words.push_back(args[i]);
    }
    if (words.size() < 2 || words.size() > 3)
        return usage("app");
    const fs::path executable = words[0];
    const std::string name = words.size() == 3 ? words[2] : executable.filename().string();
    const fs::path bundle = machine.path(std::string(folder.named()) + "/" + name + ".app");
    const fs::path target = bundle / "Contents" / "MacOS" / name;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // A copy, not a link: the app finds its bundle from the path of its own executable. Its private libraries, in
    // the Frameworks folder beside the executable's folder, come along as the bundle's own.
    fs::copy_file(executable, target, fs::copy_options::overwrite_existing, error);
    if (error)
        return failed("cannot copy " + executable.string() + ": " + error.message());
    const fs::path frameworks = fs::weakly_canonical(executable).parent_path().parent_path() / "Frameworks";
    if (fs::is_directory(frameworks, error)) {
        fs::copy(frameworks, bundle / "Contents" / "Frameworks",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error)
            return failed("cannot copy " + frameworks.string() + ": " + error.message());
    }
    if (icon) {
        const fs::path resources = bundle / "Contents" / "Resources";
        fs::create_directories(resources, error);
        fs::copy_file(*icon, resources / icon->filename(), fs::copy_options::overwrite_existing, error);
        if (error)
            return failed("cannot copy " + icon->string() + ": " + error.message());
        info["CFBundleIconFile"] = icon->filename().string();
    }
    info["CFBundleExecutable"] = name;
    info["CFBundleIdentifier"] = words[1];
    info["CFBundleName"] = name;
    if (!Files::replace(*PropertyList::xml(info), bundle / "Contents" / "Info.plist", 0644, Files::Flush::none))
        return failed("cannot write " + (bundle / "Contents" / "Info.plist").string());
    std::cout << bundle.string() << "\n";
    return 0;
}

int launch(const Machine& machine, const Args& args)
{
    if (args.size() != 1)
        return usage("launch");
    const std::string bundle = fs::absolute(args[0]).lexically_normal().string();
    const AppBundle::Info info = AppBundle::info(bundle);
    if (!info.executable)
        return failed(bundle + " names no executable in its Info.plist");
    std::optional<pid_t> pid;
    const int status = change(machine, [&](MachineState& state) { pid = Applications::launch(state, bundle, info); });
    if (status != 0)
        return status;
    if (!pid)
        return failed("cannot start " + *info.executable);
    std::cout << *pid << "\n";
    return 0;
}

} // namespace quorvello::Control
