#include "commands/CliMcp.h"

#include "commands/MCPServer.h"

#include <signal.h>

namespace quorvello::CLI {

namespace {

// Ignores a signal for as long as it lives, then puts back what was there.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal) : signal_(signal)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(signal_, &ignore, &previous_);
    }
    ~IgnoredSignal() { ::sigaction(signal_, &previous_, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    int signal_;
    struct sigaction previous_ = {};
};

} // namespace

int mcp(const Invocation& call)
{
    // A client that stops reading ends the server through the failed write, not through the signal.
    const IgnoredSignal noBrokenPipeSignal(SIGPIPE);
    return MCPServer::run(call.terminal.in, call.terminal.out, call.send);
}

} // namespace quorvello::CLI
