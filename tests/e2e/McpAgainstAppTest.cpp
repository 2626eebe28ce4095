// The MCP server against the real app installed on an emulated machine, driven by clients nobody here wrote: the
// SDK's client, the inspector's command-line client and the conformance suite (tests/mcp, run by Node's test
// runner).
#include "InstalledApp.h"

#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quorvello {
namespace {

using testing::InstalledApp;

// The test's environment and the names of what the node tests drive.
std::vector<std::string> environmentFor(const InstalledApp& app)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back("QUORVELLO_TEST_EXE=" + app.executable());
    environment.push_back("QUORVELLO_TEST_LINK=" + app.machine.path("/usr/local/bin/quorvello"));
    return environment;
}

TEST(McpAgainstApp, ClientsOfTheProtocolAgainstTheInstalledApp)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    // A server started with the SDK's default environment has no bus address and looks at the user's own place.
    const auto app = InstalledApp::onUsersBus();
    if (!app)
        GTEST_SKIP() << "the user's own bus runs";
    app->setUp();
    const auto running = app->startActive();
    ASSERT_FALSE(HasFailure());

    const auto result = testing::runProgram({QUORVELLO_NODE, "--test", QUORVELLO_MCP_TESTS}, "", environmentFor(*app));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

} // namespace
} // namespace quorvello
