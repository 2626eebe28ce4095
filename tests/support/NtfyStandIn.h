#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::testing {

// An ntfy server of the test's own on the loopback interface: the stand-in tests/support/ntfy/ntfy-standin.mjs,
// written from ntfy's published interface, run by Node until the end of its life.
class NtfyStandIn {
public:
    struct Knobs {
        // Every publish is answered with this status instead of being taken.
        std::optional<int> status = std::nullopt;
        // Every answer waits this long.
        std::chrono::milliseconds delay{0};
    };
    // A request as it arrived: the headers in the order sent, the body's bytes.
    struct Request {
        std::string method;
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The values of the headers with this name, any case, in order.
        std::vector<std::string> header(const std::string& name) const;
    };

    NtfyStandIn();
    explicit NtfyStandIn(Knobs knobs);

    // "http://127.0.0.1:<port>".
    const std::string& url() const { return url_; }
    // Every request so far, in order.
    std::vector<Request> requests() const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> node_;
    std::string url_;
};

} // namespace quorvello::testing
