#include "core/BackgroundJob.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace quorvello {
namespace {

TEST(BackgroundJob, WorkStartedDuringARunWaitsAndOnlyTheLastOfItRuns)
{
    std::promise<void> release;
    std::promise<void> finished;
    std::vector<std::string> ran;
    {
        BackgroundJob job;
        job.start([&, gate = release.get_future().share()] {
            gate.wait();
            ran.push_back("first");
        });
        // Neither start waits for the first run, which goes on until it is released.
        job.start([&] { ran.push_back("dropped"); });
        job.start([&] {
            ran.push_back("last");
            finished.set_value();
        });
        release.set_value();
        finished.get_future().wait();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
}

} // namespace
} // namespace quorvello
