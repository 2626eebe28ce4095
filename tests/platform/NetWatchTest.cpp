/*
 * Checks what NetWatch makes of network paths and addresses, first with a fake monitor and then
 * with the real kernel in a private network namespace. Each path is reduced to two values, online
 * and expensive Wi-Fi, and the callback runs when one of them changes. The hotspot check is
 * separate: it is static, needs no NetWatch object, and looks at interface names and IPv4
 * addresses.
 */
#include "platform/NetWatch.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

TEST(NetWatch, KeepsTheLastPathAndTellsOnlyOfChanges)
{
    VirtualLoop loop;
    FakeNetworkMonitor network;
    ScopedHost host({.network = &network});
    int changes = 0;
    auto watch = std::make_unique<NetWatch>(loop, [&] { ++changes; });
    // Before the first path arrives the network is taken to be online and not expensive.
    EXPECT_TRUE(watch->online());
    EXPECT_FALSE(watch->expensiveWiFi());

    struct Step {
        NetworkPath path;
        bool online;
        bool expensiveWiFi;
        int changes;
    };
    // Expensive Wi-Fi needs satisfied, expensive and wifi together, as the last row shows. The
    // first two rows match the starting values and so report nothing, although the second adds
    // wifi. In the fifth both values flip at once, which counts as one change, from 1 to 2.
    const std::vector<Step> steps = {
        {{.satisfied = true}, true, false, 0},
        {{.satisfied = true, .wifi = true}, true, false, 0},
        {{.satisfied = false}, false, false, 1},
        {{.satisfied = false}, false, false, 1},
        {{.satisfied = true, .expensive = true, .wifi = true}, true, true, 2},
        {{.satisfied = true, .expensive = true, .wifi = true}, true, true, 2},
        {{.satisfied = true, .expensive = true, .wifi = false}, true, false, 3},
        {{.satisfied = true, .expensive = true, .wifi = true}, true, true, 4},
        {{.satisfied = false, .expensive = true, .wifi = true}, false, false, 5},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        network.paths.send(steps[i].path);
        EXPECT_EQ(watch->online(), steps[i].online) << "step " << i;
        EXPECT_EQ(watch->expensiveWiFi(), steps[i].expensiveWiFi) << "step " << i;
        EXPECT_EQ(changes, steps[i].changes) << "step " << i;
    }
    watch.reset();
    // Destroying the watch has to take its callback out of the monitor, which would otherwise call
    // into a dead object.
    EXPECT_EQ(network.paths.registered(), 0u);
}

struct AddressCase {
    const char* interface;
    const char* address;
    bool hotspot;
};

std::uint32_t ipv4(const char* text)
{
    unsigned a, b, c, d;
    EXPECT_EQ(std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    return a << 24 | b << 16 | c << 8 | d;
}

TEST(NetWatch, HotspotAddressesOnEthernetTypeInterfaces)
{
    // The last part may run from 0 to 15, a /28 range, so .15 is in and .17 is out. The interface
    // counts too: Ethernet and Wi-Fi names, of both macOS and Linux style, are taken, while
    // bridge, tunnel and loopback are not, even with a matching address.
    const std::vector<AddressCase> cases = {
        {"en0", "172.20.10.3", true},     {"en0", "172.20.10.0", true},     {"en0", "172.20.10.15", true},
        {"en0", "172.20.10.17", false},   {"en0", "172.20.11.3", false},    {"en0", "192.168.1.3", false},
        {"enx0a1b2c3d4e5f", "172.20.10.2", true}, {"eth1", "172.20.10.2", true}, {"wlan0", "172.20.10.4", true},
        {"wlp2s0", "172.20.10.4", true},  {"bridge0", "172.20.10.3", false}, {"utun3", "172.20.10.3", false},
        {"lo", "172.20.10.3", false},
    };
    FakeNetworkMonitor network;
    ScopedHost host({.network = &network});
    for (const auto& c : cases) {
        network.addresses = {{c.interface, ipv4(c.address)}};
        EXPECT_EQ(NetWatch::inIPhoneHotspotRange(), c.hotspot) << c.interface << " " << c.address;
    }
    // One fitting interface is enough, wherever it stands: the bridge has the right address but
    // the wrong type, and en1 after it decides.
    network.addresses = {{"lo", ipv4("127.0.0.1")}, {"bridge0", ipv4("172.20.10.3")}, {"en1", ipv4("172.20.10.9")}};
    EXPECT_TRUE(NetWatch::inIPhoneHotspotRange());
    // When the addresses cannot be had at all, the answer is no.
    network.addresses.reset();
    EXPECT_FALSE(NetWatch::inIPhoneHotspotRange());
}

// Runs `ip` with these arguments in this process's network namespace.
void ip(const std::vector<std::string>& args)
{
    auto result = Shell::run("/usr/sbin/ip", args);
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
    // next step.
    ASSERT_EQ(result.code, 0) << result.out;
}

TEST(NetWatch, FollowsTheRealNetworkInANamespaceOfItsOwn)
{
    // This test case runs as a process of its own: the namespace goes with it.
    if (::unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "a network namespace needs root";
    VirtualLoop loop;
    int changes = 0;
    NetWatch watch(loop, [&] { ++changes; });
    // The watch starts out as online, so the kernel's first path, without a route, is already a
    // change.
    ASSERT_TRUE(loop.waitFor([&] { return changes == 1; }, 5s)) << "a new namespace has no route";
    EXPECT_FALSE(watch.online());
    EXPECT_FALSE(NetWatch::inIPhoneHotspotRange());

    // A veth pair stands in for a network card and its cable; the name en0 makes it count as
    // Ethernet.
    ip({"link", "add", "en0", "type", "veth", "peer", "name", "peer0"});
    ip({"address", "add", "172.20.10.3/28", "dev", "en0"});
    // The address is enough here, although the link is still down.
    EXPECT_TRUE(NetWatch::inIPhoneHotspotRange());

    ip({"link", "set", "en0", "up"});
    // A veth end has a carrier only when its peer is up as well.
    ip({"link", "set", "peer0", "up"});
    ip({"route", "add", "default", "dev", "en0"});
    ASSERT_TRUE(loop.waitFor([&] { return changes == 2; }, 5s));
    EXPECT_TRUE(watch.online());
    // Being in the hotspot range does not make the path expensive Wi-Fi.
    EXPECT_FALSE(watch.expensiveWiFi());

    // Changes the kernel reports that leave the path as it was tell nothing.
    ip({"address", "add", "172.20.10.5/28", "dev", "en0"});
    ip({"route", "add", "192.0.2.0/24", "dev", "en0"});
    // Runs the loop for the full 300 ms, giving a wrong report time to arrive.
    loop.waitFor([] { return false; }, 300ms);
    EXPECT_EQ(changes, 2);

    ip({"route", "del", "default"});
    ASSERT_TRUE(loop.waitFor([&] { return changes == 3; }, 5s));
    EXPECT_FALSE(watch.online());
}

} // namespace
} // namespace quorvello
