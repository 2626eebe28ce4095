/*
 * Exercises the power assertions kept in a MachineState: creating one returns an id, listing
 * groups them under the holder's pid as JSON, and releasing takes the id. Start times are passed
 * in, but the holders are real processes, this test's own or a child, because the listing leaves
 * out an assertion whose holder has ended.
 */
#include "machine/Assertions.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvello {
namespace {

using testing::ChildProcess;

// A fixed moment, so the expected start times do not depend on the clock.
const Time t0 = fromUnixSeconds(1'800'000'000);

Assertions::Request request(pid_t pid, std::string name)
{
    Assertions::Request r;
    r.pid = pid;
    r.type = "PreventUserIdleSystemSleep";
    r.name = std::move(name);
    return r;
}

TEST(Assertions, AreListedByHolderInThePlatformsKeys)
{
    MachineState state = MachineState::fresh();
    auto r = request(::getpid(), "Downloading");
    r.onBehalfOf = 77;
    r.resources = {"audio-out"};
    r.processName = "Browser";
    auto id = Assertions::create(state, r, t0);
    ASSERT_TRUE(id);

    const Json byPid = Assertions::byProcess(state);
    // Pids are object keys, so they are looked up as decimal strings, and each holds an array of
    // that process's assertions.
    const Json& assertion = byPid.at(std::to_string(::getpid())).at(0);
    EXPECT_EQ(assertion["AssertionId"], *id);
    EXPECT_EQ(assertion["AssertType"], "PreventUserIdleSystemSleep");
    EXPECT_EQ(assertion["AssertName"], "Downloading");
    EXPECT_EQ(assertion["AssertStartWhen"], unixSeconds(t0));
    EXPECT_EQ(assertion["AssertionOnBehalfOfPID"], 77);
    EXPECT_EQ(assertion["ResourcesUsed"], Json::array({"audio-out"}));
    EXPECT_EQ(assertion["Process Name"], "Browser");
}

TEST(Assertions, WithoutACreationTimeNoneIsRecordedAndTheNameDefaultsToTheHolders)
{
    MachineState state = MachineState::fresh();
    auto r = request(::getpid(), "Work");
    // The flag outweighs the time passed to create: t0 is given but no start is recorded.
    r.sinceUnknown = true;
    Assertions::create(state, r, t0);
    const Json assertion = Assertions::byProcess(state).at(std::to_string(::getpid())).at(0);
    EXPECT_FALSE(assertion.contains("AssertStartWhen"));
    EXPECT_FALSE(assertion["Process Name"].get<std::string>().empty());
}

TEST(Assertions, EndWithTheirHolder)
{
    MachineState state = MachineState::fresh();
    ChildProcess holder;
    Assertions::create(state, request(holder.pid(), "Export"), t0);
    // A holder that is not running when the assertion is made is a fixture that never ends.
    Assertions::create(state, request(999'999, "Fixture"), t0);
    EXPECT_EQ(Assertions::byProcess(state).size(), 2u);

    // Nothing releases the child's assertion. Its holder's end alone takes the listing from two
    // entries to one.
    holder.kill();
    const Json live = Assertions::byProcess(state);
    EXPECT_EQ(live.size(), 1u);
    EXPECT_TRUE(live.contains("999999"));
}

TEST(Assertions, ReleaseByIdAndIdsAreNotReused)
{
    MachineState state = MachineState::fresh();
    auto first = Assertions::create(state, request(::getpid(), "a"), t0);
    auto second = Assertions::create(state, request(::getpid(), "b"), t0);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(Assertions::release(state, *first));
    EXPECT_FALSE(Assertions::release(state, *first));
    // Made after the first id was given back, which is when a reused id would show.
    auto third = Assertions::create(state, request(::getpid(), "c"), t0);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_TRUE(Assertions::release(state, *second));
    EXPECT_TRUE(Assertions::release(state, *third));
    // With nothing held the listing is an empty object, not null.
    EXPECT_EQ(Assertions::byProcess(state), Json::object());
}

TEST(Assertions, TheKnobRefusesNewOnes)
{
    MachineState state = MachineState::fresh();
    state.setKnob("assertion.create", "fail");
    EXPECT_FALSE(Assertions::create(state, request(::getpid(), "a"), t0));
    // A refused creation leaves no entry behind.
    EXPECT_EQ(Assertions::byProcess(state), Json::object());
}

} // namespace
} // namespace quorvello
