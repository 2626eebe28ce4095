// The one executable of Quorvello: the menu-bar app, the command-line tool and the MCP server. The role is chosen
// here before anything else runs, so the command-line tool and the MCP server never create a Qt object, never
// need a display and never load Qt: the app's code is a library loaded only for the app role.
#include "app/AppLibrary.h"
#include "commands/CliDispatch.h"
#include "commands/RequestClient.h"
#include "host/DescriptorLimit.h"
#include "host/SystemPaths.h"

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace quorvello;
    const std::vector<std::string> arguments(argv, argv + argc);
    if (CLI::shouldRun(arguments)) {
        SystemPaths::adoptRootOfExecutable();
        // The standard streams, as the C++ runtime makes them, over C's, made for the command-line roles only: the
        // runtime's own (<iostream>) would be set up at every start of the executable, the app's too, where they cost
        // 0.7 MiB of its resident set.
        __gnu_cxx::stdio_sync_filebuf<char> input(stdin);
        __gnu_cxx::stdio_sync_filebuf<char> output(stdout);
        __gnu_cxx::stdio_sync_filebuf<char> errors(stderr);
        std::istream in(&input);
        std::ostream out(&output);
        std::ostream err(&errors);
        in.tie(&out);
        err.tie(&out);
        err.setf(std::ios::unitbuf);
        CLI::Terminal terminal{in, out, err};
        const CLI::Sender send = [](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            return CLI::send(cmd, args, timeout);
        };
        const CLI::Attempt attempt = [](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            return CLI::attempt(cmd, args, timeout);
        };
        return CLI::main(arguments, send, attempt, terminal);
    }
    // The app keeps files of the processes it watches open, up to half of what it may have: it may have as many as
    // the system lets it.
    DescriptorLimit::raise();
    return AppLibrary::run(argc, argv);
}
