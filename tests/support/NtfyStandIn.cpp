#include "support/NtfyStandIn.h"

#include "core/Base64.h"
#include "core/Json.h"
#include "core/Text.h"
#include "support/Eventually.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <strings.h>

namespace quorvello::testing {

NtfyStandIn::NtfyStandIn() : NtfyStandIn(Knobs{}) {}

NtfyStandIn::NtfyStandIn(Knobs knobs) : dir_("quorvello-ntfy")
{
    std::vector<std::string> argv = {QUORVELLO_NODE,    QUORVELLO_NTFY_STANDIN, "--port-file",
                                     dir_ / "port",     "--log",                dir_ / "requests.log",
                                     "--delay-ms",      std::to_string(knobs.delay.count())};
    if (knobs.status) {
        argv.emplace_back("--status");
        argv.push_back(std::to_string(*knobs.status));
    }
    node_ = std::make_unique<ChildProcess>(argv);
    if (!eventually([this] { return std::filesystem::exists(dir_ / "port"); }, std::chrono::seconds(20)))
        throw std::runtime_error("the ntfy stand-in did not start");
    url_ = "http://127.0.0.1:" + readText(dir_ / "port");
}

std::vector<NtfyStandIn::Request> NtfyStandIn::requests() const
{
    std::vector<Request> found;
    const std::string log = readText(dir_ / "requests.log");
    for (const auto line : Text::lines(log)) {
        if (line.empty())
            continue;
        const Json entry = Json::parse(line);
        Request request{entry.at("method"), entry.at("url"), {},
                        Base64::decoded(entry.at("body").get<std::string>()).value()};
        for (const auto& pair : entry.at("headers"))
            request.headers.emplace_back(pair.at(0), pair.at(1));
        found.push_back(std::move(request));
    }
    return found;
}

std::vector<std::string> NtfyStandIn::Request::header(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0)
            values.push_back(value);
    return values;
}

} // namespace quorvello::testing
