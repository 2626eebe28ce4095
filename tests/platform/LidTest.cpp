/*
 * Covers the lid from three sides: Registry's reading of the clamshell property, Displays' search
 * for an external screen, and LidWatcher's notice of a change. The rules are tried on fakes with
 * tables of cases, while delivery through the loop runs on the emulated machine. A closed lid
 * counts as open while an external screen is in use, so the lid state depends on the displays as
 * well as on the property. A watcher reports as long as it exists, and destroying it ends the
 * reports.
 */
#include "platform/LidWatcher.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/Displays.h"
#include "platform/Registry.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempMachine;

using namespace std::chrono_literals;

// One row for lidClosed: the property and the screens go in, the expected answer comes out.
struct LidCase {
    const char* what;
    Json clamshell; // null: no such property
    std::vector<ListedDisplay> screens;
    bool closed;
};

TEST(Registry, TheLidCountsAsClosedOnlyWithoutAnExternalScreen)
{
    // The second field says whether the display is built in.
    const ListedDisplay builtIn{1, true};
    const ListedDisplay external{2, false};
    // Closed takes a property that is exactly true and no external screen. An empty screen list
    // holds no external one, so a shut lid still counts as closed there; the number 1 is not
    // accepted for true.
    const std::vector<LidCase> cases = {
        {"shut", true, {builtIn}, true},
        {"shut with an external screen", true, {builtIn, external}, false},
        {"shut with only an external screen", true, {external}, false},
        {"shut without any screen", true, {}, true},
        {"open", false, {builtIn}, false},
        {"open without any screen", false, {}, false},
        {"a clamshell state that is no Bool", 1, {builtIn}, false},
        {"no clamshell state", nullptr, {}, false},
    };
    FakePowerManagement power;
    FakeDisplayConfiguration displays;
    ScopedHost host({.powerManagement = &power, .displayConfiguration = &displays});
    for (const auto& c : cases) {
        // Starts from an empty object, or the key of the case before would remain in the rows that
        // leave it out.
        power.properties = Json::object();
        if (!c.clamshell.is_null())
            power.properties["AppleClamshellState"] = c.clamshell;
        displays.onScreen = c.screens;
        EXPECT_EQ(Registry::lidClosed(), c.closed) << c.what;
    }
}

// Whether the machine has a lid is read once from the service in force and kept while it stays; another service put
// in place, a machine with and then one without a lid or the other way round, is read afresh.
TEST(Registry, WhetherTheMachineHasALidIsKeptForTheServiceItWasReadFrom)
{
    // The two loops give the order without, with, with, without, so a change in either direction
    // and a repeat are all covered.
    for (const bool first : {false, true}) {
        for (const bool lid : {first, !first}) {
            SCOPED_TRACE(lid ? "a machine with a lid" : "one without");
            // Each round has a new fake, quite possibly at the address of the last one, so an
            // answer kept by address alone would wrongly carry over.
            FakePowerManagement power;
            if (lid)
                power.properties["AppleClamshellState"] = false;
            ScopedHost host({.powerManagement = &power});
            EXPECT_EQ(Registry::hasLid(), lid);
            // Not closed in both kinds of round: the property is either false or absent.
            EXPECT_FALSE(Registry::lidClosed());
            if (lid)
                power.properties.erase("AppleClamshellState");
            else
                power.properties["AppleClamshellState"] = true;
            // The property was just added or removed, so a second reading would give the opposite
            // answer.
            EXPECT_EQ(Registry::hasLid(), lid) << "kept for good";
        }
    }
}

// Looks at the online list, whereas the lidClosed cases set the displays on screen.
TEST(Displays, AnOnlineDisplayThatIsNotBuiltInIsExternal)
{
    FakeDisplayConfiguration displays;
    ScopedHost host({.displayConfiguration = &displays});
    displays.online = {{1, true}};
    EXPECT_FALSE(Displays::externalConnected());
    displays.online = {{1, true}, {7, false}};
    EXPECT_TRUE(Displays::externalConnected());
    displays.online = std::vector<ListedDisplay>{};
    EXPECT_FALSE(Displays::externalConnected());
    // No list at all, as opposed to the empty one before; both mean no external display.
    displays.online.reset();
    EXPECT_FALSE(Displays::externalConnected());
}

TEST(LidWatcher, TheControlToolsLidCloseArrivesOnceOnTheLoop)
{
    TempMachine machine;
    VirtualLoop loop;
    int calls = 0;
    auto watcher = LidWatcher::create(loop, [&] { ++calls; });
    ASSERT_TRUE(watcher);
    EXPECT_FALSE(Registry::lidClosed());

    ASSERT_EQ(machine.control({"lid", "close"}).code, 0);
    // The lid is already shut here, but the callback has to wait until the loop runs.
    EXPECT_EQ(calls, 0) << "only the loop delivers";
    ASSERT_TRUE(loop.waitFor([&] { return calls > 0; }, 5s));
    // The condition stays false, so this keeps the loop running for the whole 300 ms.
    loop.waitFor([] { return false; }, 300ms); // a second call would arrive now
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Registry::lidClosed());

    // With an external display attached the closed lid counts as open.
    ASSERT_EQ(machine.control({"display", "attach"}).code, 0);
    EXPECT_FALSE(Registry::lidClosed());
    EXPECT_TRUE(Displays::externalConnected());

    // Opening the lid afterwards would add a call if the registration outlived the watcher.
    watcher.reset();
    ASSERT_EQ(machine.control({"lid", "open"}).code, 0);
    loop.waitFor([] { return false; }, 300ms);
    EXPECT_EQ(calls, 1);
}

TEST(LidWatcher, NoWatcherWhenTheRegistrationFails)
{
    TempMachine machine;
    VirtualLoop loop;
    ASSERT_EQ(machine.control({"knob", "lidWatcher.register", "fail"}).code, 0);
    // A failed registration gives an empty result instead of a watcher that stays silent.
    EXPECT_FALSE(LidWatcher::create(loop, [] {}));

    FakePowerManagement power;
    // From here the fake stands in for the machine's power management, so messages can be sent by
    // hand.
    ScopedHost host({.powerManagement = &power});
    int calls = 0;
    auto watcher = LidWatcher::create(loop, [&] { ++calls; });
    ASSERT_TRUE(watcher);
    power.messages.send();
    watcher.reset();
    power.messages.send();
    // Of the two messages, the one sent before the reset is counted.
    EXPECT_EQ(calls, 1);
    power.registrationFails = true;
    EXPECT_FALSE(LidWatcher::create(loop, [] {}));
}

} // namespace
} // namespace quorvello
