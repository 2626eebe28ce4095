/*
 * Starts the codex and claude programs from the node modules folder under unshare -n, each with a
 * small environment of its own instead of the caller's. codexPermissions takes the result of a
 * codex run and picks one text out of its JSON output. Failures come back as readable text, so a
 * failed comparison shows the cause.
 */
#include "AgentPeers.h"

#include "core/Text.h"
#include "support/TempDir.h"

#include <unistd.h>


namespace quorvello::testing {

namespace {

namespace fs = std::filesystem;

const std::string nodeModules = QUORVELLO_NODE_MODULES;

} // namespace

bool canCutNetwork()
{
    return ::geteuid() == 0;
}

ProgramResult codex(const fs::path& home, const std::string& run, const std::string& config,
                    const std::vector<std::string>& arguments)
{
    const auto folder = home / run;
    writeText(folder / "config.toml", config);
    std::vector<std::string> argv = {"/usr/bin/unshare", "-n", nodeModules + "/.bin/codex"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // CODEX_HOME is the run's own folder, so runs with different names share a home but not a
    // config.
    return runProgram(argv, "", std::vector<std::string>{"HOME=" + home.string(), "CODEX_HOME=" + folder.string(),
                                                         "PATH=/usr/bin:/bin"});
}

std::string codexPermissions(const ProgramResult& promptInput)
{
    if (promptInput.status != 0)
        return "codex failed: " + promptInput.err;
    for (const auto& message : Json::parse(promptInput.out))
        for (const auto& content : message.value("content", Json::array()))
            if (const auto text = content.value("text", ""); text.starts_with("<permissions instructions>"))
                return text;
    return "no permissions in: " + promptInput.out;
}

std::string claudeDoctor(const fs::path& home)
{
    // The -c command of script passes through a shell, hence the quoting; -e hands on the exit
    // status of claude, and /dev/null takes the typescript.
    const auto doctor = runProgram(
        {"/usr/bin/unshare", "-n", "/usr/bin/script", "-qec", Text::shellQuoted(nodeModules + "/.bin/claude") + " doctor",
         "/dev/null"},
        "", std::vector<std::string>{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "TERM=dumb"});
    return "exit " + std::to_string(doctor.status) + "\n" + doctor.out + doctor.err;
}

} // namespace quorvello::testing
