#pragma once

#include "commands/CliDispatch.h"
#include "core/Json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The tools that the MCP server lists and calls. Every tool but the setup prompt turns its arguments into one
// command of the app's command table, sends it and gives the app's reply; none checks its arguments itself (the
// schemas advise the agent, the command center judges).
namespace quorvello::MCPServer {

// A tool's work: the call's "arguments" object in, the reply object out.
using Call = std::function<Json(const Json& arguments, const CLI::Sender& send)>;

struct Tool {
    std::string name;
    // Written for the agent's model, which decides from it when to call the tool.
    std::string description;
    // The JSON schema of the arguments.
    Json schema;
    Call call;
};

// The tools in the order of "tools/list", made on first use and kept for the life of the process.
const std::vector<Tool>& tools();
// The first tool of exactly that name, or nothing.
const Tool* findTool(std::string_view name);

// {"type": "object", "properties": properties, "required": required}; "required" is there even when empty.
Json schema(Json properties, const std::vector<std::string>& required);
// {"type": type, "description": description} with every member of `extra` added over them.
Json prop(std::string_view type, std::string_view description, const Json& extra = Json::object());

} // namespace quorvello::MCPServer
