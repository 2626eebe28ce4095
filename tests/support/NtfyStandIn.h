#pragma once

#include "core/Json.h"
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
        // The interval of the streams' keepalives.
        std::chrono::milliseconds keepalive{45'000};
        // Serves HTTPS with a certificate of its own that no authority signed.
        bool selfSignedTls = false;
    };
    // A request as it arrived: the headers in the order sent, the body's bytes.
    struct Request {
        std::string method;
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // When it arrived, in milliseconds since 1970.
        long long at = 0;

        // The values of the headers with this name, any case, in order.
        std::vector<std::string> header(const std::string& name) const;
    };

    NtfyStandIn();
    explicit NtfyStandIn(Knobs knobs);

    // "http://127.0.0.1:<port>" ("https://" with TLS).
    const std::string& url() const { return url_; }
    // Every request so far, in order, those that set the knobs aside.
    std::vector<Request> requests() const;
    // How many TLS handshakes failed.
    std::size_t tlsErrors() const;

    // Changes the knobs of the streams (the stand-in's POST /~/knobs): "status", "contentType", "closeAfter",
    // "closeAfterKeepalive", "refuseMs", "timeOffset".
    void setStreamKnobs(const std::string& json) const;
    // Drops the connection of every open stream, having first changed the knobs as `knobs` says (a refusal then
    // counts from the drop). Returns the stand-in's time of the drop, in milliseconds since 1970 as in `Request::at`.
    long long resetStreams(const std::string& knobs = "") const;
    // Writes the line into every open stream.
    void inject(const std::string& line) const;

private:
    // The stand-in's time of the change, in milliseconds since 1970.
    long long control(const std::string& action, const std::string& body) const;
    std::vector<Json> logged() const;

    TempDir dir_;
    std::unique_ptr<ChildProcess> node_;
    std::string url_;
};

} // namespace quorvello::testing
