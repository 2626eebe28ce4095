#pragma once

#include "host/UrlSession.h"

namespace quorvello {

// HTTP and HTTPS through libcurl, redirects too (to HTTP and HTTPS only); TLS verified, no credentials, cookies or
// .netrc, answers of at most 1 MiB. Every transfer of the process runs on one thread of libcurl's own and takes at
// most `longest`, whatever its request says (tests shorten it). A library of its own (quorvello_http), which only
// the app role and the tests link.
class LinuxUrlSession final : public UrlSession {
public:
    explicit LinuxUrlSession(Duration longest = Duration::max());
    UrlTask send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion) override;

private:
    Duration longest_;
};

} // namespace quorvello
