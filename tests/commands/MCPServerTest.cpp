/*
 * Drives the MCP server with JSON-RPC messages and compares what comes back with exact text or
 * parsed JSON. Single messages go through answer() to MCPServer::respond and tool calls through
 * callResult(), while whole input streams go through MCPServer::run or CLI::main. A RecordingApp
 * takes the place of the running app: its sender notes requests in `sent` and gives back `reply`,
 * so a test sets `reply` before the call and reads `sent` after it. An empty `sent` proves that
 * the server answered by itself. The last test forks, because a closed pipe and an exit status
 * need a real process.
 */
#include "commands/MCPServer.h"

#include "commands/MCPInput.h"

#include "commands/CliDispatch.h"
#include "commands/RequestClient.h"
#include "commands/SetupPrompt.h"
#include "commands/Wire.h"
#include "support/RecordingApp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

using Request = testing::SentRequest;
using App = testing::RecordingApp;

// The server never tries a request without launching the app.
const CLI::Attempt unanswered = [](auto&&...) { return std::optional<Json>(); };

// The response to one message, parsed; null when there is none.
Json answer(const Json& message, App& app)
{
    const auto line = MCPServer::respond(message.dump(), app.sender());
    if (!line)
        return nullptr;
    // Messages are separated by line feeds, so one inside a response would split it for the
    // client. This is EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    EXPECT_EQ(line->find('\n'), std::string::npos) << "one line: " << *line;
    // A response that doesn't parse becomes a string holding its text, so the caller's comparison
    // fails and shows it.
    return JsonText::parse(*line).value_or(Json("not JSON: " + *line));
}

// The id is a Json, so that a test can pass an id of whatever type. "params" is always in the
// message, empty by default; a test that needs it absent builds its message by hand.
Json request(const Json& id, std::string_view method, const Json& params = Json::object())
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

// The result of calling the tool, after checking it is a result with one text item.
Json callResult(App& app, std::string_view tool, const Json& arguments)
{
    const Json response = answer(request(1, "tools/call", {{"name", tool}, {"arguments", arguments}}), app);
    // A JSON-RPC error has "error" in place of "result" and fails here, with the whole response in
    // the message. A tool that fails still has a result, marked by isError.
    EXPECT_TRUE(response.contains("result")) << response.dump();
    return response.value("result", Json());
}

TEST(MCPServer, InitializeAnswersAVersionItKnowsAndTheNewestForAnyOther)
{
    // Params and the version expected for them. The three known versions come back as asked; a
    // later one, an older one, the number 20241105, a missing version and params of the wrong type
    // all get 2025-06-18.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"protocolVersion", "2025-06-18"}}, "2025-06-18"},
        {{{"protocolVersion", "2025-03-26"}}, "2025-03-26"},
        {{{"protocolVersion", "2024-11-05"}}, "2024-11-05"},
        {{{"protocolVersion", "2025-11-25"}}, "2025-06-18"},
        {{{"protocolVersion", "1999-01-01"}}, "2025-06-18"},
        {{{"protocolVersion", 20241105}}, "2025-06-18"},
        {Json::object(), "2025-06-18"},
        {"params that are no object", "2025-06-18"},
    };
    App app;
    for (const auto& [params, version] : cases) {
        const Json result = answer(request(1, "initialize", params), app).value("result", Json());
        EXPECT_EQ(result.value("protocolVersion", ""), version) << params.dump();
        EXPECT_EQ(result["serverInfo"], Json({{"name", "quorvello"}, {"version", "1.0"}}));
        EXPECT_EQ(result["capabilities"], Json({{"tools", Json::object()}}));
        EXPECT_TRUE(result["instructions"].is_string());
    }
    // request() would add empty params, so this message without the key is written out.
    const Json withoutParams = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}};
    EXPECT_EQ(answer(withoutParams, app)["result"]["protocolVersion"], "2025-06-18");
    EXPECT_TRUE(app.sent.empty());
}

// Ids are compared as parsed JSON here. An id of null is still an id: the message gets its
// response, unlike a notification, which has no id at all.
TEST(MCPServer, EchoesTheIdAsGiven)
{
    App app;
    for (const Json& id : {Json("7"), Json(7), Json(nullptr), Json({{"a", {1, 2}}}), Json(-2.5), Json("")}) {
        const Json response = answer(request(id, "ping"), app);
        EXPECT_EQ(response, Json({{"jsonrpc", "2.0"}, {"id", id}, {"result", Json::object()}})) << id.dump();
    }
}

// A client that keeps its ids exact (a 64-bit or larger integer, a decimal it compares as text) finds its reply.
TEST(MCPServer, EchoesANumberIdAsWritten)
{
    App app;
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, and
    // -9223372036854775809 is one below the signed minimum. Read as doubles they would lose
    // digits; 1.0, -2.50 and 1E2 would keep their value but not their spelling.
    for (const std::string id : {"18446744073709551616", "123456789012345678901234567890", "18446744073709551615",
                                 "-9223372036854775809", "1.0", "-2.50", "1E2", "-0", "0", "-0.0", "7"}) {
        // The message is put together as text, since a Json value would already have changed the
        // id's spelling. The response is compared as text for the same reason.
        const auto response = MCPServer::respond(R"({"jsonrpc":"2.0","method":"ping","id":)" + id + "}", app.sender());
        EXPECT_EQ(response, R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})") << id;
    }
    // The top level has the id 1.5 and then 3.50, with 2.5 inside params between them. The last
    // one at the top level counts, and its trailing zero stays.
    const auto repeated = MCPServer::respond(R"({"id":1.5,"params":{"id":2.5},"id":3.50,"method":"ping"})",
                                             app.sender());
    EXPECT_EQ(repeated, R"({"id":3.50,"jsonrpc":"2.0","result":{}})") << "the last id, not one nested deeper";
}

TEST(MCPServer, LinesThatAreNoRequestGetNothingOrAParseErrorAndTheNextIsAnswered)
{
    // None of the first eleven lines gets a response: blank lines, cut-off JSON, invalid UTF-8, a
    // batch, bare values, notifications, and responses that carry an id but no request. The ping
    // at the end shows that the server is still reading after them.
    const std::string input = "\n"
                              " \t \n"
                              "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"pi\n"
                              "{\"id\":1,\"method\":\"p\xff\xfeng\"}\n"
                              "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n"
                              "42\n"
                              "\"ping\"\n"
                              "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                              "{\"method\":\"tools/call\",\"params\":{\"name\":\"quorvello_status\"}}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{}}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":9,\"error\":{\"code\":1,\"message\":\"no\"}}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":\"last\",\"method\":\"ping\"}\n";
    // What follows a NUL byte belongs to the line: it is no JSON, and a parse error.
    const std::string withNul = "{\"id\":1,\"method\":\"ping\"}\0{\"x\":1}\n"s;
    App app;
    // The line with the NUL byte comes first, so its error must not stop the server either. Its
    // literal has the s suffix, without which the string would end at the NUL.
    std::istringstream in(withNul + input);
    std::ostringstream out;
    EXPECT_EQ(MCPServer::run(in, out, app.sender()), 0);
    // The error has no id, although the line begins with one.
    const std::string parseError =
        R"({"error":{"code":-32700,"message":"Parse error: the line holds a NUL byte"},"jsonrpc":"2.0"})";
    EXPECT_EQ(out.str(), parseError + "\n" + R"({"id":"last","jsonrpc":"2.0","result":{}})" + "\n");
    EXPECT_TRUE(app.sent.empty()) << "a notification calls no tool";
}

TEST(MCPServer, ALineTooLongIsAParseErrorAndTheNextLineIsServed)
{
    // A ping padded to exactly `size` bytes.
    const auto ping = [](int id, std::size_t size) {
        // With a one-digit id the line is 33 bytes before padding. The x's go in front of the
        // closing quote and brace, so ping(3, 40) holds seven of them. A size below the bare
        // length would wrap around in the unsigned subtraction.
        std::string line = "{\"id\":" + std::to_string(id) + ",\"method\":\"ping\",\"pad\":\"\"}";
        line.insert(line.size() - 2, size - line.size(), 'x');
        return line;
    };
    const std::string parseError =
        R"({"error":{"code":-32700,"message":"Parse error: the line is longer than 4 MiB"},"jsonrpc":"2.0"})"
        "\n";
    const auto answered = [](int id) {
        return "{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n";
    };
    App app;
    // The limit doesn't count the line feed: longestLine bytes are served, one more is refused.
    // The last line is three times the limit and ends without a line feed, and must still give one
    // error, not one for each part read.
    std::istringstream in(ping(1, MCPServer::longestLine + 1) + "\n" + ping(2, MCPServer::longestLine) + "\n" +
                          ping(3, 40) + "\n" + ping(4, 3 * MCPServer::longestLine));
    std::ostringstream out;
    EXPECT_EQ(MCPServer::run(in, out, app.sender()), 0);
    EXPECT_EQ(out.str(), parseError + answered(2) + answered(3) + parseError);
}

TEST(MCPServer, UnknownMethodsAndToolsAreErrors)
{
    // -32601 is for a method and -32602 for a tool. A name that is missing or no string leaves the
    // end of the message empty, as do params that are an array. Names are case-sensitive: "Ping"
    // and "quorvello_Status" are unknown.
    const std::vector<std::pair<Json, Json>> cases = {
        {{{"id", 2}}, {{"code", -32601}, {"message", "Method not found: "}}},
        {{{"id", 2}, {"method", 5}}, {{"code", -32601}, {"message", "Method not found: "}}},
        {request(2, "Ping"), {{"code", -32601}, {"message", "Method not found: Ping"}}},
        {request(2, "resources/list"), {{"code", -32601}, {"message", "Method not found: resources/list"}}},
        {request(2, "tools/call"), {{"code", -32602}, {"message", "Unknown tool "}}},
        {request(2, "tools/call", {{"name", 7}}), {{"code", -32602}, {"message", "Unknown tool "}}},
        {request(2, "tools/call", Json::array({"quorvello_status"})), {{"code", -32602}, {"message", "Unknown tool "}}},
        {request(2, "tools/call", {{"name", "quorvello_Status"}}),
         {{"code", -32602}, {"message", "Unknown tool quorvello_Status"}}},
    };
    App app;
    // The whole response is compared, so a "result" beside the error would fail too.
    for (const auto& [message, error] : cases)
        EXPECT_EQ(answer(message, app), Json({{"jsonrpc", "2.0"}, {"id", 2}, {"error", error}})) << message.dump();
    EXPECT_TRUE(app.sent.empty());
}

TEST(MCPServer, ToolListIsTheWholeTableBeforeAnyHandshake)
{
    App app;
    const Json tools = answer(request(1, "tools/list"), app)["result"]["tools"];
    // A new tool changes this number. It is an ASSERT because front() and back() below must not be
    // called on an empty array.
    ASSERT_EQ(tools.size(), 16u);
    EXPECT_EQ(tools.front()["name"], "quorvello_status");
    EXPECT_EQ(tools.back()["name"], "quorvello_get_config");
    for (const Json& tool : tools) {
        EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
        // The array has to be there even for a tool that can be called without arguments, such as
        // quorvello_status.
        EXPECT_TRUE(tool["inputSchema"]["required"].is_array()) << tool["name"];
    }
}

TEST(MCPServer, AToolResultIsTheReplyAsTextAndAnErrorOnlyForOkFalse)
{
    // Only the boolean false makes an error. A missing ok, the string "false", 0 and null don't,
    // and neither does the reply for a request still pending, which has no ok.
    const std::vector<std::pair<Json, bool>> cases = {
        {{{"ok", false}, {"error", "Quorvello didn't answer."}}, true},
        {{{"ok", true}, {"status", "Awake"}}, false},
        {Json::object(), false},
        {{{"ok", "false"}}, false},
        {{{"ok", 0}}, false},
        {{{"ok", nullptr}}, false},
        {RequestClient::received("status", false), false},   // not answered, and no failure either
    };
    App app;
    for (const auto& [reply, isError] : cases) {
        app.reply = reply;
        const Json result = callResult(app, "quorvello_status", Json::object());
        // The text is the reply's JSON as a string, not a nested object. The extra pair of braces
        // makes content an array of one item.
        EXPECT_EQ(result, Json({{"content", {{{"type", "text"}, {"text", Wire::json(reply)}}}}, {"isError", isError}}))
            << reply.dump();
    }
}

TEST(MCPServer, ToolsSendTheirCommandsWithTheSessionAsOwner)
{
    // The server runs inside this test process, so the agent it serves is this process's parent.
    const int agent = ::getppid();
    // `sent` holds the command, its arguments and how long to wait for the app: 8 s, but 10 s for
    // power and 20 s for measure.
    struct Case {
        std::string tool;
        Json arguments;
        Request sent;
    };
    // A hold's owner is the agent, even if the caller names another. Minutes of null, -5 or "abc"
    // count as not given, while "45" is passed on as it is. With neither minutes nor pid, the
    // agent's pid and 120 minutes are filled in; either one given, such as pid 4242, keeps both
    // defaults out. A hold_id that is no string releases by the agent's pid.
    const std::vector<Case> cases = {
        {"quorvello_status", {{"anything", 1}}, {"status", Json::object(), 8s}},
        {"quorvello_keep_awake",
         {{"reason", "Build"}},
         {"hold", {{"reason", "Build"}, {"owner", agent}, {"pid", agent}, {"minutes", 120}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "Build"}, {"minutes", 30}},
         {"hold", {{"reason", "Build"}, {"minutes", 30}, {"owner", agent}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"pid", 4242}, {"owner", 1}},
         {"hold", {{"reason", "x"}, {"pid", 4242}, {"owner", agent}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"minutes", nullptr}},
         {"hold", {{"reason", "x"}, {"owner", agent}, {"pid", agent}, {"minutes", 120}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"minutes", -5}},
         {"hold", {{"reason", "x"}, {"owner", agent}, {"pid", agent}, {"minutes", 120}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"minutes", "abc"}},
         {"hold", {{"reason", "x"}, {"owner", agent}, {"pid", agent}, {"minutes", 120}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"minutes", "abc"}, {"pid", 4242}},
         {"hold", {{"reason", "x"}, {"pid", 4242}, {"owner", agent}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"minutes", "45"}},
         {"hold", {{"reason", "x"}, {"minutes", "45"}, {"owner", agent}}, 8s}},
        {"quorvello_keep_awake",
         {{"reason", "x"}, {"pid", nullptr}, {"minutes", 5}},
         {"hold", {{"reason", "x"}, {"owner", agent}, {"minutes", 5}}, 8s}},
        {"quorvello_release", Json::object(), {"release_pid", {{"pid", agent}}, 8s}},
        {"quorvello_release", {{"hold_id", "A1-b2"}}, {"release_own", {{"id", "A1-b2"}, {"pid", agent}}, 8s}},
        {"quorvello_release", {{"hold_id", 12}}, {"release_pid", {{"pid", agent}}, 8s}},
        {"quorvello_set_mode", {{"mode", "always"}, {"minutes", 30}},
         {"mode", {{"mode", "always"}, {"minutes", 30}}, 8s}},
        {"quorvello_set_preset", {{"preset", "balanced"}}, {"preset", {{"preset", "balanced"}}, 8s}},
        {"quorvello_set_app_rule", {{"app", "Slack"}, {"rule", "pause"}},
         {"rule", {{"app", "Slack"}, {"rule", "pause"}}, 8s}},
        {"quorvello_watch_app", {{"app", "ffmpeg"}, {"remove", true}},
         {"watch", {{"app", "ffmpeg"}, {"remove", true}}, 8s}},
        {"quorvello_add_agent", {{"name", "A"}, {"executable", "a"}},
         {"agent", {{"name", "A"}, {"executable", "a"}}, 8s}},
        {"quorvello_settings", {{"x", 1}}, {"schema", Json::object(), 8s}},
        {"quorvello_set_setting", {{"key", "low_power"}, {"value", true}},
         {"set", {{"key", "low_power"}, {"value", "1"}}, 8s}},
        {"quorvello_set_setting", {{"key", "low_power"}, {"value", false}},
         {"set", {{"key", "low_power"}, {"value", "0"}}, 8s}},
        {"quorvello_set_setting", {{"key", "battery_floor"}, {"value", 20}},
         {"set", {{"key", "battery_floor"}, {"value", "20"}}, 8s}},
        {"quorvello_set_setting", {{"key", "quiet_minutes"}, {"value", 0.5}},
         {"set", {{"key", "quiet_minutes"}, {"value", "0.5"}}, 8s}},
        {"quorvello_set_setting", {{"key", "preset"}, {"value", "speed"}},
         {"set", {{"key", "preset"}, {"value", "speed"}}, 8s}},
        {"quorvello_set_setting", {{"key", "preset"}}, {"set", {{"key", "preset"}}, 8s}},
        {"quorvello_power", Json::object(), {"power", Json::object(), 10s}},
        {"quorvello_power_test", {{"detailed", true}}, {"power_test", {{"detailed", true}}, 8s}},
        {"quorvello_energy", Json::object(), {"energy", Json::object(), 8s}},
        {"quorvello_measure_savings", Json::object(), {"measure", Json::object(), 20s}},
        {"quorvello_get_config", Json::object(), {"config", Json::object(), 8s}},
    };
    for (const Case& each : cases) {
        // A new app for each row, so that `sent` holds this row's request alone.
        App app;
        callResult(app, each.tool, each.arguments);
        EXPECT_EQ(app.sent, std::vector<Request>{each.sent}) << each.tool << " " << each.arguments.dump();
    }
}

TEST(MCPServer, TheSetupPromptNeedsNoApp)
{
    App app;
    // The unknown argument is ignored.
    const Json result = callResult(app, "quorvello_setup_prompt", {{"x", 1}});
    EXPECT_TRUE(app.sent.empty());
    EXPECT_EQ(result["isError"], false);
    EXPECT_EQ(JsonText::parse(result["content"][0]["text"].get<std::string>()),
              Json({{"ok", true}, {"prompt", setupPrompt}}));
}

// The topic is the push alerts' only secret, and what a tool gives goes on to the agent's model.
TEST(MCPServer, SettingsAndConfigShowASetAlertTopicAsHidden)
{
    // Unpacks the reply from the result's text item; null if that text is no JSON.
    const auto shown = [](App& app, std::string_view tool) {
        return JsonText::parse(callResult(app, tool, Json::object())["content"][0]["text"].get<std::string>())
            .value_or(Json());
    };
    for (const std::string topic : {"my-secret-topic", ""}) {
        // An empty topic stays empty, so the agent can still tell whether one is set.
        const std::string expected = topic.empty() ? "" : "(hidden)";
        App app;
        // The topic has two names and shapes: an entry with the key ntfy_topic in the settings
        // list, and the member ntfyTopic in the config. Both have to be hidden, and the mode
        // beside them left alone.
        app.reply = {{"ok", true},
                     {"settings",
                      {{{"key", "mode"}, {"value", "auto"}}, {{"key", "ntfy_topic"}, {"value", topic}}}}};
        const Json settings = shown(app, "quorvello_settings");
        EXPECT_EQ(settings["settings"][0]["value"], "auto");
        EXPECT_EQ(settings["settings"][1]["value"], expected);

        app.reply = {{"ok", true}, {"path", "/c.json"}, {"config", {{"ntfyTopic", topic}, {"mode", "auto"}}}};
        const Json config = shown(app, "quorvello_get_config");
        EXPECT_EQ(config["config"], Json({{"ntfyTopic", expected}, {"mode", "auto"}}));
    }
    App failing;
    // A failure has no settings or config to look through and must pass unchanged.
    failing.reply = {{"ok", false}, {"error", "Quorvello didn't answer."}};
    EXPECT_EQ(shown(failing, "quorvello_settings"), failing.reply);
    EXPECT_EQ(shown(failing, "quorvello_get_config"), failing.reply);
}

TEST(MCPServer, TheVerbServesUntilInputEndsAlsoAfterALastLineWithoutLineFeed)
{
    // Empty input gives no output. The ping without a line feed is served, and its response ends
    // with one all the same.
    for (const std::string& input : {std::string(), std::string("{\"id\":3,\"method\":\"ping\"}")}) {
        App app;
        std::istringstream in(input);
        std::ostringstream out, err;
        CLI::Terminal terminal{in, out, err};
        const std::vector<std::string> words = {"/usr/local/bin/quorvello", "mcp"};
        EXPECT_EQ(CLI::main(words, app.sender(), unanswered, terminal), 0);
        EXPECT_EQ(out.str(), input.empty() ? "" : "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
        EXPECT_EQ(err.str(), "");
    }
}

// A child process serves a tool call on a real pipe whose reader is closed while the call waits for the app. The
// failed write ends the server with 0 before it reads the next request, and no SIGPIPE kills it.
TEST(MCPServer, AClientThatStopsReadingEndsTheServerWithZero)
{
    // `output` becomes the server's standard output. `go` holds the tool call back until the
    // parent has closed the reading end.
    int output[2];
    int go[2];
    ASSERT_EQ(::pipe(output), 0);
    ASSERT_EQ(::pipe(go), 0);
    // Text still buffered at the fork would be copied into the child and could be written a second
    // time from there.
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child closes its copy of the reading end, or the pipe would still have a reader. It
    // leaves through _exit, so that it doesn't go on as a second test run.
    if (child == 0) {
        ::close(output[0]);
        ::close(go[1]);
        ::dup2(output[1], STDOUT_FILENO);
        int calls = 0;
        const CLI::Sender send = [&](const std::string&, const Json&, std::chrono::seconds) {
            // A second call means the server read on after the failed write; 7 tells that apart
            // from the expected 0.
            if (++calls > 1)
                ::_exit(7);
            char byte;
            // Blocks until the parent writes its byte or closes its end; which of the two doesn't
            // matter.
            [[maybe_unused]] const auto got = ::read(go[0], &byte, 1);
            return Json{{"ok", true}};
        };
        std::istringstream in("{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"quorvello_status\"}}\n"
                              "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"quorvello_status\"}}\n");
        CLI::Terminal terminal{in, std::cout, std::cerr};
        const std::vector<std::string> words = {"/usr/local/bin/quorvello", "mcp"};
        ::_exit(CLI::main(words, send, unanswered, terminal));
    }
    ::close(output[1]);
    ::close(go[0]);
    ::close(output[0]);
    // Only now may the call finish: with both copies of the reading end closed, the server's write
    // is sure to fail. Sent earlier, the byte could let the response into the pipe while it still
    // had a reader.
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A server killed by SIGPIPE has no exit status and fails here, with the signal's number.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace quorvello
