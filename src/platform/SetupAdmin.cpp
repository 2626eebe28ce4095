// The administrator prompt: one /bin/sh command line run as root by AppleScript's `do shell script` with
// administrator privileges, through osascript.
#include "platform/Setup.h"

#include "core/Numbers.h"
#include "host/SystemPaths.h"
#include "platform/Shell.h"

#include <optional>

namespace quorvello::Setup {

namespace {

// The text between double quotes in an AppleScript string: backslashes doubled, then double quotes escaped.
std::string appleScriptString(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

struct ScriptError {
    std::string message;
    std::optional<long long> number;
};

// osascript's report of a failed script: "<range>: execution error: <message> (<number>)".
ScriptError scriptError(std::string_view output)
{
    constexpr std::string_view marker = "execution error: ";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.remove_suffix(1);
    const auto start = output.find(marker);
    if (start == std::string_view::npos)
        return {};
    std::string_view rest = output.substr(start + marker.size());
    const auto open = rest.rfind(" (");
    if (open == std::string_view::npos || !rest.ends_with(')'))
        return {std::string(rest), std::nullopt};
    return {std::string(rest.substr(0, open)),
            Numbers::parseInteger(rest.substr(open + 2, rest.size() - open - 3))};
}

} // namespace

void runAsAdmin(const std::string& command, const std::string& prompt)
{
    const std::string source = "do shell script \"" + appleScriptString(command)
        + "\" with administrator privileges with prompt \"" + prompt + "\"";
    const Shell::Result result = Shell::runPrivileged(SystemPaths::osascript.resolved(), {"-e", source});
    if (result.code == 0)
        return;
    const ScriptError error = scriptError(result.out);
    if (error.number == -128)
        throw SetupCancelled("Setup cancelled.");
    throw SetupError(error.message.empty() ? "Setup failed." : error.message);
}

} // namespace quorvello::Setup
