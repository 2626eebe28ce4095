// The one executable of Quorvello: the menu-bar app, the command-line tool and the MCP server. The role is chosen
// here before anything else runs, so the command-line tool and the MCP server never create a Qt object and never
// need a display.
#include "app/AppMain.h"
#include "commands/CliDispatch.h"
#include "commands/RequestClient.h"
#include "host/SystemPaths.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace quorvello;
    const std::vector<std::string> arguments(argv, argv + argc);
    if (CLI::shouldRun(arguments)) {
        SystemPaths::adoptRootOfExecutable();
        CLI::Terminal terminal{std::cin, std::cout, std::cerr};
        const CLI::Sender send = [](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            return CLI::send(cmd, args, timeout);
        };
        const CLI::Attempt attempt = [](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            return CLI::attempt(cmd, args, timeout);
        };
        return CLI::main(arguments, send, attempt, terminal);
    }
    return AppMain::run(argc, argv);
}
