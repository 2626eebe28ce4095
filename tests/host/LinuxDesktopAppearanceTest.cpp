#include "hostlinux/LinuxServices.h"

#include "core/VirtualLoop.h"
#include "support/PortalStandIn.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using Heard = std::vector<std::optional<ColourScheme>>;

// Has the portal announce a value, as `busctl` writes it.
void announce(std::vector<std::string> value)
{
    ASSERT_TRUE(testing::PortalStandIn::steer("Announce", std::move(value)));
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
    auto portal = testing::PortalStandIn::saying("2");
    ASSERT_TRUE(loop.waitFor([&] { return !heard.empty(); }, 10s));
    EXPECT_EQ(heard.back(), ColourScheme::light);
    // A portal that starts again, saying another scheme, announces nothing as it starts: only the question asked
    // as the bus tells of its start hears it.
    portal->kill();
    portal = testing::PortalStandIn::saying("1");
    ASSERT_TRUE(loop.waitFor([&] { return heard.back() == ColourScheme::dark; }, 10s));

    const std::size_t before = heard.size();
    announce({"v", "s", "dark"});
    ASSERT_TRUE(testing::PortalStandIn::steer("Set", {"u", "0"}));
    ASSERT_TRUE(loop.waitFor([&] { return heard.size() == before + 2; }, 10s));
    EXPECT_EQ(heard[before], std::nullopt) << "a string names no scheme";
    EXPECT_EQ(heard[before + 1], ColourScheme::unstated) << "0 states no preference";
}

} // namespace
} // namespace quorvello
