#include "commands/MCPServer.h"

#include "commands/MCPInput.h"
#include "commands/MCPTools.h"
#include "commands/Wire.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>
#include <variant>

namespace quorvello::MCPServer {

namespace {

// The protocol versions answered as asked; anything else gets the first.
constexpr std::array<std::string_view, 3> versions = {"2025-06-18", "2025-03-26", "2024-11-05"};

constexpr std::string_view instructions =
    "Quorvello keeps this Mac awake with the lid closed and cuts power while it does. Call quorvello_keep_awake at "
    "the start of long work so closing the lid won't stop you; it ends by itself when this session does. To tune it: "
    "quorvello_settings lists every setting, quorvello_power shows what's using power and which setting fixes it, "
    "quorvello_power_test measures each saving with the lid closed. If asked to set Quorvello up, follow "
    "quorvello_setup_prompt.";

struct Error {
    int code;
    std::string message;
};

constexpr int unreadable = -32700;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;

// The answer to a line that cannot be read, for the reason given. Its id is unknown, so the response has none, as MCP
// has an error response without an id for a message that could not be read.
std::string parseError(std::string_view why)
{
    const Json error = {{"code", unreadable}, {"message", "Parse error: " + std::string(why)}};
    return JsonText::compact({{"jsonrpc", "2.0"}, {"error", error}});
}

// A method's result object, or the error that takes its place.
using Outcome = std::variant<Json, Error>;

Json initialize(const Json& params)
{
    const auto asked = jsonMember<std::string>(params, "protocolVersion");
    const bool known = asked && std::find(versions.begin(), versions.end(), *asked) != versions.end();
    return {
        {"protocolVersion", known ? *asked : std::string(versions.front())},
        {"capabilities", {{"tools", Json::object()}}},
        {"serverInfo", {{"name", "quorvello"}, {"version", "1.0"}}},
        {"instructions", instructions},
    };
}

const Json& toolList()
{
    static const Json list = [] {
        Json listed = Json::array();
        for (const Tool& tool : tools())
            listed.push_back({{"name", tool.name}, {"description", tool.description}, {"inputSchema", tool.schema}});
        return Json{{"tools", std::move(listed)}};
    }();
    return list;
}

// A failed command is a result with "isError": true, never a JSON-RPC error: only "ok" false counts as failed.
Outcome callTool(const Json& params, const CLI::Sender& send)
{
    const std::string name = jsonMember<std::string>(params, "name").value_or("");
    const Tool* tool = findTool(name);
    if (!tool)
        return Error{invalidParams, "Unknown tool " + name};
    const auto arguments = params.find("arguments");
    const Json reply = tool->call(arguments != params.end() && arguments->is_object() ? *arguments : Json::object(),
                                  send);
    return Json{
        {"content", Json::array({{{"type", "text"}, {"text", Wire::json(reply)}}})},
        {"isError", jsonMember<bool>(reply, "ok") == false},
    };
}

Outcome dispatch(const std::string& method, const Json& params, const CLI::Sender& send)
{
    if (method == "initialize")
        return initialize(params);
    if (method == "ping")
        return Json::object();
    if (method == "tools/list")
        return toolList();
    if (method == "tools/call")
        return callTool(params, send);
    return Error{methodNotFound, "Method not found: " + method};
}

// The compact response with the id's text as its first member.
std::string withId(std::string_view id, const Json& response)
{
    const std::string rest = JsonText::compact(response);
    return "{\"id\":" + std::string(id) + "," + rest.substr(1);
}

} // namespace

std::optional<std::string> respond(std::string_view line, const CLI::Sender& send)
{
    // No JSON text holds one, and what follows it would be taken for nothing.
    if (line.find('\0') != std::string_view::npos)
        return parseError("the line holds a NUL byte");
    const auto message = JsonText::parse(line);
    if (!message || !message->is_object())
        return std::nullopt;
    const auto id = message->find("id");
    if (id == message->end())
        return std::nullopt;
    if (!message->contains("method") && (message->contains("result") || message->contains("error")))
        return std::nullopt;

    const std::string method = jsonMember<std::string>(*message, "method").value_or("");
    const auto params = message->find("params");
    const Outcome outcome =
        dispatch(method, params != message->end() && params->is_object() ? *params : Json::object(), send);

    // The id goes back as the client wrote it, which the parsed value may not keep.
    const auto echoedId = idText(line, *id);
    Json response = {{"jsonrpc", "2.0"}};
    if (const Error* error = std::get_if<Error>(&outcome))
        response["error"] = {{"code", error->code}, {"message", error->message}};
    else
        response["result"] = std::get<Json>(outcome);
    if (!echoedId || JsonText::hasNonFinite(response))
        return std::nullopt;
    return withId(*echoedId, response);
}

int run(std::istream& in, std::ostream& out, const CLI::Sender& send)
{
    std::string line;
    for (LineRead read; (read = readLine(in, line)) != LineRead::end;) {
        const std::optional<std::string> response =
            read == LineRead::tooLong ? parseError("the line is longer than 4 MiB") : respond(line, send);
        if (response && !(out << *response << '\n' << std::flush))
            return 0;
    }
    return 0;
}

} // namespace quorvello::MCPServer
