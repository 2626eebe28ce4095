// An exception that nothing catches ends the process with SIGABRT, as it would have, and says first in the system log
// what it was: thrown in a task of Qt's loop (a tick, a slot) or on a thread of its own. That one line is all the log
// hears of the end: the abort's signal, which the app names for every other end it brings, adds none.
#include "app/UnexpectedEnd.h"

#include "app/FatalSignals.h"
#include "app/QtLoop.h"
#include "host/SystemLog.h"
#include "support/PrivateSystemLog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// In a process of its own (one thread, as the log of its own needs): 0 when the end of a child that throws, with the
// app's handlers in place, left the one line, else which check failed.
int endsInOneLine()
{
    testing::PrivateSystemLog log;
    if (!log.ready())
        return 100;
    const pid_t child = ::fork();
    if (child == 0) {
        FatalSignals::catchThem();
        UnexpectedEnd::logWhy();
        std::thread([] { throw std::out_of_range("a reading out of range"); }).join();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT)
        return 1;
    std::vector<std::string> ends;
    std::ranges::copy_if(log.messages(), std::back_inserter(ends),
                         [](const std::string& message) { return message.find("Quorvello: ended") != std::string::npos; });
    const std::string said = "Quorvello: ended by an error it could not handle: a reading out of range";
    return ends.size() == 1 && ends[0].find(said) != std::string::npos ? 0 : 2;
}

TEST(UnexpectedEnd, TheEndIsOneLineInTheSystemLog)
{
    const pid_t process = ::fork();
    if (process == 0)
        ::_exit(endsInOneLine());
    int status = 0;
    ::waitpid(process, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no system log of the test's own may be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not ended by SIGABRT; 2: not the one line";
}

} // namespace
} // namespace quorvello
