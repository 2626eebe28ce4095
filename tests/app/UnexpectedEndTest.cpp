// An exception that nothing catches ends the process with SIGABRT, as it would have, and says first in the system log
// what it was: thrown in a task of Qt's loop (a tick, a slot) or on a thread of its own.
#include "app/UnexpectedEnd.h"

#include "app/QtLoop.h"
#include "host/SystemLog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// Ends the process the way the case says, with every log message written to the standard error, which the death
// test reads. Nothing outside catches what it lets through, as nothing outside the app's main() does.
[[noreturn]] void endWith(const std::function<void(QtLoop&)>& failure) noexcept
{
    const SystemLog::ScopedSink toStandardError([](std::string_view message) {
        std::fprintf(stderr, "log: %.*s\n", static_cast<int>(message.size()), message.data());
    });
    UnexpectedEnd::logWhy();
    QtLoop loop;
    failure(loop);
    // Qt lets an exception out of its loop once it told of it on the standard error.
    loop.after(5s, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    std::exit(0);
}

TEST(UnexpectedEnd, AnExceptionNothingCatchesIsLoggedBeforeTheAppAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* where;
        std::function<void(QtLoop&)> failure;
    } cases[] = {
        {"a task of the loop",
         [](QtLoop& loop) { loop.after(0ms, [] { throw std::out_of_range("a reading out of range"); }); }},
        {"a thread of its own",
         [](QtLoop&) {
             std::thread([] { throw std::out_of_range("a reading out of range"); }).join();
         }},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(endWith(c.failure), ::testing::KilledBySignal(SIGABRT),
                    "log: Quorvello: ended by an error it could not handle: a reading out of range")
            << c.where;
}

} // namespace
} // namespace quorvello
