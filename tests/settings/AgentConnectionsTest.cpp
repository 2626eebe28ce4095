/*
 * Tests how AgentConnections runs its checks and connects in the background and which results it
 * accepts. The fixture stores each job instead of running it, so a test can finish jobs out of
 * order or after their owner is gone. A connect starts a new check once it has finished, and only
 * the latest check may set the links.
 */
#include "settings/AgentConnections.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using Agent = AgentConnect::Agent;

// The connections with their background jobs kept for the test to run, one at a time, in the order it chooses.
class AgentConnectionsTest : public ::testing::Test {
protected:
    AgentConnectionsTest() : services(loop) {}

    // A job's result comes back through the loop, so the job is followed by one turn of it. A job
    // that was never started makes at() throw.
    void finish(std::size_t job)
    {
        jobs.at(job)();
        loop.advance(0s);
    }

    VirtualLoop loop;
    RecordingServices services;
    std::vector<std::function<void()>> jobs;
    // Declared last and so destroyed first, since it refers to the members above; the pointer lets
    // a test end it early.
    std::unique_ptr<AgentConnections> connections = std::make_unique<AgentConnections>(
        services, loop, [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
};

TEST_F(AgentConnectionsTest, OnlyTheNewestCheckSetsWhatTheAgentsAre)
{
    // Job 0 is this check, 1 the connect, and 2 the check that the connect adds. Jobs 3 and 4 are
    // the two checks further down.
    connections->reload();
    connections->connect(Agent::codex);
    services.agentLinks[1] = {.installed = true, .connected = true};
    finish(1);
    ASSERT_EQ(jobs.size(), 3u) << "the connect checks again";
    finish(2);
    EXPECT_TRUE(connections->links->at(1).connected);
    finish(0);
    EXPECT_TRUE(connections->links->at(1).connected) << "a check started before the connect ends last: dropped";

    connections->reload();
    services.agentLinks[1].connected = false;
    connections->reload();
    finish(4);
    finish(3);
    EXPECT_FALSE(connections->links->at(1).connected) << "the newer of two checks, whichever ends last";
}

TEST_F(AgentConnectionsTest, AConnectSaysWhatItDoesThenWhatItDidAndOneRunsAtATime)
{
    services.connectAnswers[Agent::claudeApp] = "Added to the Claude app. Restart it to pick Quorvello up.";
    connections->connect(Agent::claudeApp);
    EXPECT_TRUE(connections->working.get());
    EXPECT_EQ(connections->note.get(), "Connecting Claude app…");
    // A connect asked for while another runs is dropped, not queued.
    connections->connect(Agent::codex);
    EXPECT_EQ(services.agentConnects, std::vector<Agent>{Agent::claudeApp});
    finish(0);
    EXPECT_FALSE(connections->working.get());
    EXPECT_EQ(connections->note.get(), "Added to the Claude app. Restart it to pick Quorvello up.");
    EXPECT_EQ(services.agentChecks, 1);
}

TEST_F(AgentConnectionsTest, ResultsThatComeAfterTheViewWentAreDropped)
{
    connections->reload();
    connections->connect(Agent::codex);
    connections.reset();
    // The check still reaches the services and is counted, but neither job may touch the destroyed
    // connections.
    jobs[0]();
    jobs[1]();
    loop.advance(0s);
    EXPECT_EQ(services.agentChecks, 1) << "no check after a connect whose view is gone";
}

TEST_F(AgentConnectionsTest, RealWorkRunsOnAThreadOfItsOwn)
{
    services.agentLinks[2].installed = true;
    // Without a third argument the work goes to a real thread, hence the wait of up to ten real
    // seconds.
    AgentConnections threaded(services, loop);
    threaded.reload();
    ASSERT_TRUE(loop.waitFor([&] { return threaded.links->at(2).installed; }, 10s));
}

} // namespace
} // namespace quorvello
