/*
 * Runs busctl for one method call and keeps a failed call, which gives no value, apart from one
 * that returns nothing, which gives an empty array.
 */
#include "support/BusCall.h"

#include "support/RunProgram.h"

namespace quorvello::testing {

std::optional<Json> busCall(const std::string& service, const std::string& path, const std::string& interface,
                            const std::string& method, std::vector<std::string> arguments)
{
    std::vector<std::string> command{"/usr/bin/busctl", "--user", "--auto-start=no", "--json=short", "call",
                                     service,           path,     interface,         method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramResult result = runProgram(command);
    if (result.status != 0)
        return std::nullopt;
    // A method that gives nothing prints nothing.
    if (result.out.empty())
        return Json::array();
    // Parsing without exceptions makes malformed output a discarded value. From
    // {"type":"s","data":["x"]} the caller gets ["x"].
    const Json answer = Json::parse(result.out, nullptr, false);
    if (answer.is_discarded() || !answer.contains("data"))
        return std::nullopt;
    return answer["data"];
}

} // namespace quorvello::testing
