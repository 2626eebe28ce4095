#include "hostlinux/LinuxServices.h"

#include "core/VirtualLoop.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using Heard = std::vector<std::optional<ColourScheme>>;

// A portal on the test's own bus, saying the scheme given in the portal's numbers.
std::unique_ptr<testing::ChildProcess> portalSaying(const std::string& scheme)
{
    return std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", QUORVELLO_PORTAL_STAND_IN, scheme});
}

// Has the portal announce a value, as `busctl` writes it.
void announce(std::vector<std::string> value)
{
    std::vector<std::string> command{"/usr/bin/busctl",
                                     "--user",
                                     "--auto-start=no",
                                     "call",
                                     "org.freedesktop.portal.Desktop",
                                     "/org/freedesktop/portal/desktop",
                                     "org.quorvello.test.PortalStandIn"};
    command.insert(command.end(), value.begin(), value.end());
    const auto called = testing::runProgram(command);
    ASSERT_EQ(called.status, 0) << called.err;
}

// Against a stand-in of the desktop portal: a portal that starts while the program listens is told by the bus, and
// asked, it answers; its notices come as they are, one whose value is no number as naming no scheme.
TEST(LinuxDesktopAppearance, TellsOfAPortalThatStartsAndOfEachValueItGives)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.connect()) << "the bus comes up";
    VirtualLoop loop;
    Heard heard;
    LinuxDesktopAppearance appearance;
    std::unique_ptr<DesktopAppearance::Listening> listening = appearance.listen(
        loop, [&] { listening->ask(); }, [&](std::optional<ColourScheme> scheme) { heard.push_back(scheme); });
    ASSERT_TRUE(listening);
    listening->ask();

    // Heard once it runs, whether the question came before it ran or as it started.
    auto portal = portalSaying("2");
    ASSERT_TRUE(loop.waitFor([&] { return !heard.empty(); }, 10s));
    EXPECT_EQ(heard.back(), ColourScheme::light);
    // A portal that starts again, saying another scheme, announces nothing as it starts: only the question asked
    // as the bus tells of its start hears it.
    portal->kill();
    portal = portalSaying("1");
    ASSERT_TRUE(loop.waitFor([&] { return heard.back() == ColourScheme::dark; }, 10s));

    const std::size_t before = heard.size();
    announce({"Announce", "v", "s", "dark"});
    announce({"Set", "u", "0"});
    ASSERT_TRUE(loop.waitFor([&] { return heard.size() == before + 2; }, 10s));
    EXPECT_EQ(heard[before], std::nullopt) << "a string names no scheme";
    EXPECT_EQ(heard[before + 1], ColourScheme::unstated) << "0 states no preference";
}

} // namespace
} // namespace quorvello
