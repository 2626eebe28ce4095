#pragma once

#include "host/UrlSession.h"

namespace quorvello {

// HTTP and HTTPS through libcurl, redirects too (to HTTP and HTTPS only); TLS verified, no credentials, cookies or
// .netrc, answers of at most 1 MiB (a stream's are handed over as they come, without a limit). Every transfer of
// the process runs on one thread of libcurl's own and takes at most `longest` (a stream: waits at most that long
// for its next bytes), whatever its request says (tests shorten it). A library of its own (quorvello_http), which only
// the app role and the tests link; libcurl is opened at the first transfer (hostlinux/Curl.h).
class LinuxUrlSession final : public UrlSession {
public:
    explicit LinuxUrlSession(Duration longest = Duration::max());
    UrlTask send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion) override;
    UrlTask stream(UrlRequest request, Loop& loop, UrlStreamHandler handler) override;
    // Opens libcurl when no transfer has yet.
    std::optional<std::string> unavailable() const override;

private:
    UrlTask carry(UrlRequest request, std::shared_ptr<UrlTransfer> transfer, bool streamed) const;

    Duration longest_;
};

} // namespace quorvello
