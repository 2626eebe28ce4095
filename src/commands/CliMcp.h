#pragma once

#include "commands/CliDispatch.h"

namespace quorvello::CLI {

// `mcp`: the MCP server on the terminal's input and output, until input ends or the client stops reading; 0.
int mcp(const Invocation& call);

} // namespace quorvello::CLI
