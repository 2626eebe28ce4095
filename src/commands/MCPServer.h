#pragma once

#include "commands/CliDispatch.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// The MCP server that agents start as a tool provider (`quorvello mcp`): JSON-RPC 2.0, one message per line on
// standard input, one response per line on standard output. It answers the handshake and the tool list itself and
// turns each tool call into one request to the running app. It keeps no state between messages: a tool list or a
// call is answered before, without or after "initialize".
namespace quorvello::MCPServer {

// Serves the lines of `in` one after another until it ends, each response one compact line on `out`, flushed at
// once. A line longer than longestLine is answered with a parse error (without id) and skipped to its line feed.
// Gives 0, also when `out` can no longer be written because the client has gone.
int run(std::istream& in, std::ostream& out, const CLI::Sender& send);

// The response to one line of input, as the line to write without its line feed. A line that holds a NUL byte is
// answered with a parse error (without id). Nothing for a line that gets no response: one that is no JSON object
// (blank, truncated, invalid UTF-8, a batch), a notification (no "id"), a response from the client ("result" or
// "error" and no "method"), or one whose response could not be written as JSON. The response's id is written as the
// line wrote it.
std::optional<std::string> respond(std::string_view line, const CLI::Sender& send);

} // namespace quorvello::MCPServer
