// The measure command on virtual time: refused while the closed Mac is held, otherwise a reply once the engine's
// measurement is done, its own or one started elsewhere, with the figures to two decimals.
#include "commands/CommandCenterTest.h"

namespace quorvello {
namespace {

using namespace std::chrono_literals;

struct MeasureCommandTest : testing::CommandCenterTest {
    // No process of this computer takes part.
    FakeProcessTable table;
    FakeRunningApps running;
    // Keeps pointers to the two fakes, so it is declared after them and destroyed before them.
    ScopedHost processes{{.processes = &table, .runningApps = &running}};
    std::vector<Json> replies;

    // Returns without waiting; a reply that comes later lands in `replies` as the loop advances.
    void measure()
    {
        center->handle("measure", Json::object(), [this](const Json& reply) { replies.push_back(reply); });
    }
    static SavingsTest result(double before, double after, std::vector<SavingsTest::App> apps, Time date)
    {
        SavingsTest test;
        test.before = before;
        test.after = after;
        test.apps = std::move(apps);
        test.date = date;
        return test;
    }
};

TEST_F(MeasureCommandTest, RefusedWhileTheLidIsClosedAndTheMacHeldChangingNothing)
{
    engine->lidClosed = true;
    engine->holding = true;
    measure();
    ASSERT_EQ(replies, std::vector<Json>{failure("Open the lid to measure")});
    EXPECT_FALSE(engine->measuring.get());
    // Time for a late second reply or a measurement begun after the refusal to show itself.
    loop.advance(10s);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_FALSE(engine->lastTest->has_value());
}

TEST_F(MeasureCommandTest, WithTheLidClosedButNotHeldItMeasures)
{
    engine->lidClosed = true;
    EXPECT_EQ(answer("measure"), success({{"before_watts", 0}, {"after_watts", 0}, {"apps", Json::array()}}));
    EXPECT_TRUE(engine->lastTest->has_value());
}

TEST_F(MeasureCommandTest, AMeasurementStartedElsewhereIsWaitedForAndItsFiguresRounded)
{
    engine->measuring = true;
    measure();
    loop.advance(20s);
    EXPECT_TRUE(replies.empty()) << "no limit of its own";

    // The result is set before `measuring` ends, since the reply is made from it then. 0.125 is an
    // exact half in binary and gives 0.13, where rounding to even would give 0.12; 3.456 gives
    // 3.46 and 0.004 gives 0.
    engine->lastTest = result(3.456, 0.004, {{"Zed", 0.125, 0.004}, {"Alpha", 3.331, 0}}, now());
    engine->measuring = false;
    loop.advance(500ms);
    const Json apps = {{{"name", "Zed"}, {"before_watts", 0.13}, {"after_watts", 0}},
                       {{"name", "Alpha"}, {"before_watts", 3.33}, {"after_watts", 0}}};
    EXPECT_EQ(replies, std::vector<Json>{success({{"before_watts", 3.46}, {"after_watts", 0}, {"apps", apps}})})
        << "halves away from zero, the apps in the test's order";
}

TEST_F(MeasureCommandTest, AMeasurementThatLeftNoResultFails)
{
    // The measurement ends with lastTest still empty.
    engine->measuring = true;
    measure();
    engine->measuring = false;
    loop.advance(500ms);
    EXPECT_EQ(replies, std::vector<Json>{failure("measurement failed")});
}

TEST_F(MeasureCommandTest, TheReplyIsDroppedOnceTheCenterIsGone)
{
    engine->measuring = true;
    measure();
    // The center goes while the command waits. The result set afterwards is a good one, so only
    // the missing center can explain that no reply comes.
    center.reset();
    engine->lastTest = result(1, 0, {}, now());
    engine->measuring = false;
    loop.advance(2s);
    EXPECT_TRUE(replies.empty());
}

} // namespace
} // namespace quorvello
