#include "hostlinux/LinuxUrlSession.h"

#include "core/VirtualLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// The app's HTTP reaches web servers only: an address of another scheme fails without being opened.
TEST(LinuxUrlSession, SpeaksHttpAndHttpsOnly)
{
    VirtualLoop loop;
    LinuxUrlSession http{5s};
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
        UrlRequest request;
        request.url = url;
        std::optional<UrlOutcome> outcome;
        const UrlTask task = http.send(request, loop, [&](UrlOutcome answer) { outcome = std::move(answer); });
        ASSERT_TRUE(loop.waitFor([&] { return outcome.has_value(); }, 20s)) << url;
        EXPECT_EQ(outcome->status, std::nullopt) << url;
        EXPECT_EQ(outcome->body, "") << url;
        EXPECT_NE(outcome->error, "") << url;
    }
}

} // namespace
} // namespace quorvello
