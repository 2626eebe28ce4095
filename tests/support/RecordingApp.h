#pragma once

#include "commands/CliDispatch.h"
#include "core/Json.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvello::testing {

// A request the command-line roles sent the app.
struct SentRequest {
    std::string cmd;
    Json args;
    std::chrono::seconds timeout;

    bool operator==(const SentRequest&) const = default;
};

inline void PrintTo(const SentRequest& request, std::ostream* out)
{
    *out << request.cmd << " " << request.args.dump() << " " << request.timeout.count() << "s";
}

// The app's side of the command-line roles: every request is recorded and answered with `reply`.
struct RecordingApp {
    Json reply = {{"ok", true}};
    std::vector<SentRequest> sent;

    CLI::Sender sender()
    {
        return [this](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            sent.push_back({cmd, args, timeout});
            return reply;
        };
    }
    CLI::Attempt attempt()
    {
        return [this](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
            sent.push_back({cmd, args, timeout});
            return std::optional<Json>(reply);
        };
    }
};

} // namespace quorvello::testing
