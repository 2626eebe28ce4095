// Clean readings of the whole Mac on virtual time, against a battery controller scripted poll by poll: a reading is
// the mean load over one whole update period, from the controller's running total, or the closing sample's momentary
// watts when the total cannot be used, and nothing when the period never completes or the closed, held Mac is gone.
#include "engine/EngineTest.h"

#include <chrono>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::EngineTest;

// One sample of the controller's telemetry; a count or total left out is missing from it.
struct Telemetry {
    std::optional<long long> count;
    std::optional<long long> accumulated;
    long long milliwatts = 7500;
};

struct CleanReadingTest : EngineTest {
    std::shared_ptr<Engine> engine = deciding();
    // The completions so far, each with the poll it came at.
    struct Completion {
        std::optional<double> watts;
        int poll;
        bool operator==(const Completion&) const = default;
    };
    std::vector<Completion> completions;
    int polls = 0;

    CleanReadingTest()
    {
        engine->lidClosed = true;
        engine->holding = true;
    }
    // The controller answers with this sample; nothing: there is none.
    void controller(const std::optional<Telemetry>& answer)
    {
        if (!answer) {
            batteryController.controller = std::nullopt;
            return;
        }
        const Telemetry& sample = *answer;
        Json telemetry = {{"SystemLoad", sample.milliwatts}};
        if (sample.count)
            telemetry["SystemLoadAccumulatorCount"] = *sample.count;
        if (sample.accumulated)
            telemetry["AccumulatedSystemLoad"] = *sample.accumulated;
        batteryController.controller = Json{{"CurrentCapacity", 50}, {"MaxCapacity", 100},
                                            {"PowerTelemetryData", telemetry}};
    }
    // Starts a reading with `base` as the controller's sample now.
    void read(const std::optional<Telemetry>& base)
    {
        controller(base);
        polls = 0;
        completions.clear();
        engine->cleanReading([this](std::optional<double> watts) { completions.push_back({watts, polls}); });
    }
    // The next poll, one second on, sees `sample`.
    void poll(const Telemetry& sample)
    {
        controller(sample);
        ++polls;
        loop.advance(1s);
    }
};

TEST_F(CleanReadingTest, AReadingSpansOneWholePeriodOrFallsBackOnTheMomentaryWatts)
{
    struct Case {
        const char* what;
        std::optional<Telemetry> base;
        std::vector<Telemetry> polls;
        std::optional<double> watts;
    };
    const Case cases[] = {
        {"the period from the update seen at the second poll to the one at the fifth",
         Telemetry{10, 4400},
         {{10, 4400}, {11, 5000}, {11, 5000}, {11, 5000}, {12, 5600}},
         0.6},
        {"a base without count: the first poll's sample opens the period", Telemetry{}, {{11, 5000}, {12, 5600}}, 0.6},
        {"no controller at the start", std::nullopt, {{11, 5000}, {13, 5600}}, 0.3},
        {"the count gone back", Telemetry{10, 4400}, {{11, 5000}, {9, 5600, 8200}}, 8.2},
        {"the total shrunk", Telemetry{10, 4400}, {{11, 5000}, {12, 4000, 8200}}, 8.2},
        {"no count at the close", Telemetry{10, 4400}, {{11, 5000}, {std::nullopt, 5600}}, std::nullopt},
        {"no count at all", Telemetry{10, 4400}, {{std::nullopt, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases) {
        read(c.base);
        for (const Telemetry& sample : c.polls) {
            ASSERT_TRUE(completions.empty()) << c.what << ": before poll " << polls + 1;
            poll(sample);
        }
        loop.advance(10s);
        EXPECT_EQ(completions, (std::vector<Completion>{{c.watts, static_cast<int>(c.polls.size())}})) << c.what;
    }
}

TEST_F(CleanReadingTest, AControllerThatNeverUpdatesGivesNothingAfter149Polls)
{
    read(Telemetry{10, 4400});
    for (int second = 1; second <= 149; ++second)
        poll({10, 4400});
    EXPECT_TRUE(completions.empty());
    poll({10, 4400});
    EXPECT_EQ(completions, (std::vector<Completion>{{std::nullopt, 150}}));
}

// The lid opening, the hold ending and the engine going each end the reading at the next poll, with nothing.
TEST_F(CleanReadingTest, TheClosedHeldMacGoneEndsTheReadingAtTheNextPoll)
{
    const std::vector<std::function<void()>> losses = {
        [this] { engine->lidClosed = false; },
        [this] { engine->holding = false; },
        [this] { engine.reset(); },
    };
    for (std::size_t loss = 0; loss < losses.size(); ++loss) {
        engine = deciding();
        engine->lidClosed = true;
        engine->holding = true;
        read(Telemetry{10, 4400});
        poll({11, 5000});
        losses[loss]();
        EXPECT_TRUE(completions.empty()) << loss;
        poll({12, 5600});
        EXPECT_EQ(completions, (std::vector<Completion>{{std::nullopt, 2}})) << loss;
    }
}

} // namespace
} // namespace quorvello
