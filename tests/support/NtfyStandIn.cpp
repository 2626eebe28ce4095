#include "support/NtfyStandIn.h"

#include "core/Base64.h"
#include "core/Json.h"
#include "core/Text.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <strings.h>

namespace quorvello::testing {

NtfyStandIn::NtfyStandIn() : NtfyStandIn(Knobs{}) {}

NtfyStandIn::NtfyStandIn(Knobs knobs) : dir_("quorvello-ntfy")
{
    std::vector<std::string> argv = {QUORVELLO_NODE,
                                     QUORVELLO_NTFY_STANDIN,
                                     "--port-file",
                                     dir_ / "port",
                                     "--log",
                                     dir_ / "requests.log",
                                     "--delay-ms",
                                     std::to_string(knobs.delay.count()),
                                     "--keepalive-ms",
                                     std::to_string(knobs.keepalive.count())};
    if (knobs.status) {
        argv.emplace_back("--status");
        argv.push_back(std::to_string(*knobs.status));
    }
    if (knobs.selfSignedTls) {
        const auto made = runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                      "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                      "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir_ / "key.pem", "-out",
                                      dir_ / "cert.pem"});
        if (made.status != 0)
            throw std::runtime_error("no certificate for the ntfy stand-in: " + made.err);
        argv.insert(argv.end(), {"--tls-cert", dir_ / "cert.pem", "--tls-key", dir_ / "key.pem"});
    }
    // `node_` is declared after `dir_`, so the process object is destroyed before the folder its
    // files are in.
    node_ = std::make_unique<ChildProcess>(argv);
    if (!eventually([this] { return std::filesystem::exists(dir_ / "port"); }, std::chrono::seconds(20)))
        throw std::runtime_error("the ntfy stand-in did not start");
    url_ = (knobs.selfSignedTls ? "https://127.0.0.1:" : "http://127.0.0.1:") + readText(dir_ / "port");
}

std::vector<Json> NtfyStandIn::logged() const
{
    std::vector<Json> entries;
    // No log yet means nothing was logged, which is an empty list and no error.
    if (!std::filesystem::exists(dir_ / "requests.log"))
        return entries;
    const std::string log = readText(dir_ / "requests.log");
    // A line still being written does not parse yet.
    for (const auto line : Text::lines(log))
        if (auto entry = JsonText::parse(line))
            entries.push_back(std::move(*entry));
    return entries;
}

std::vector<NtfyStandIn::Request> NtfyStandIn::requests() const
{
    std::vector<Request> found;
    for (const Json& entry : logged()) {
        // Entries without a method, such as those of failed TLS handshakes, are no requests, and
        // the "/~/" ones come from control() itself. The method is tested first because at("url")
        // throws where there is no such key.
        if (!entry.contains("method") || entry.at("url").get<std::string>().starts_with("/~/"))
            continue;
        Request request{entry.at("method"), entry.at("url"), {},
                        Base64::decoded(entry.at("body").get<std::string>()).value(), entry.at("at")};
        for (const auto& pair : entry.at("headers"))
            request.headers.emplace_back(pair.at(0), pair.at(1));
        found.push_back(std::move(request));
    }
    return found;
}

std::size_t NtfyStandIn::tlsErrors() const
{
    const auto entries = logged();
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const Json& entry) { return entry.contains("tlsError"); }));
}

void NtfyStandIn::setStreamKnobs(const std::string& json) const
{
    control("knobs", json);
}

long long NtfyStandIn::resetStreams(const std::string& knobs) const
{
    // An empty `knobs` sends an empty body.
    return control("reset", knobs);
}

void NtfyStandIn::inject(const std::string& line) const
{
    control("inject", line);
}

// Through Node's own HTTP client, which the stand-in answers once the change is made.
long long NtfyStandIn::control(const std::string& action, const std::string& body) const
{
    // With -e, Node puts no script path in process.argv, so slice(1) begins at the URL. The module
    // input type is what permits await at the top level.
    const std::string script =
        "const [url, body] = process.argv.slice(1);"
        "const answer = await fetch(url, { method: 'POST', body });"
        "if (answer.status !== 200) process.exit(1);"
        "process.stdout.write(await answer.text());";
    const auto result = runProgram({QUORVELLO_NODE, "--input-type=module", "-e", script, url_ + "/~/" + action,
                                    body});
    // Parsing without exceptions turns empty or broken output into a discarded value, which is no
    // object. That test comes before value(), which throws on anything but an object; a missing
    // "at" becomes null and is refused too.
    const Json answer = Json::parse(result.out, nullptr, false);
    if (result.status != 0 || !answer.is_object() || !answer.value("at", Json()).is_number_integer())
        throw std::runtime_error("the ntfy stand-in did not take " + action + ": " + result.err);
    return answer["at"].get<long long>();
}

std::vector<std::string> NtfyStandIn::Request::header(const std::string& name) const
{
    std::vector<std::string> values;
    // Repeated headers each give a value; none at all gives an empty list.
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0)
            values.push_back(value);
    return values;
}

} // namespace quorvello::testing
