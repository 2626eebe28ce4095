/*
 * Drives `run` through CLI::main and checks how its words are split, which requests it makes, what
 * it prints and which status it returns. The helper run() puts the program path and the verb
 * before a test's words, swaps the app for a lambda that records each request, and hands
 * everything back as a Wrapped. The first test looks at RunWords::read alone; the others start
 * real processes, so they also check process ids, signal settings and exit codes. In a full run
 * the requests are a hold for the wrapper, a hold for the command, then a release for each.
 */
#include "commands/CliRun.h"

#include "support/Printers.h"
#include "support/RecordingApp.h"
#include "support/TempDir.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// The run wrapper in this process, with real commands and the app's answers made up by the test.
namespace quorvello {
namespace {

using namespace std::chrono_literals;
using CLI::RunWords;
using testing::shown;

using Sent = testing::SentRequest;

// What one call of run() left behind. `sent` keeps the requests in the order they were made, and
// the tests rely on that order when they index into it.
struct Wrapped {
    int status;
    std::string out;
    std::string err;
    std::vector<Sent> sent;
};

using Answer = std::function<Json(const std::string& cmd)>;

// An app that grants every hold, numbering them H1, H2, ...
Answer granting()
{
    // The counter lives in the closure, hence `mutable`. Each call of granting() starts again from
    // zero, so the first hold of every run() with the default answer is H1 and the second H2.
    return [holds = 0](const std::string& cmd) mutable {
        if (cmd == "hold")
            return Json{{"ok", true}, {"hold", {{"id", "H" + std::to_string(++holds)}, {"reason", "x"}}}};
        return Json{{"ok", true}, {"released", 1}};
    };
}

// `quorvello run <words>`, each request recorded and answered by `answer`.
Wrapped run(const std::vector<std::string>& words, Answer answer = granting())
{
    std::vector<std::string> arguments{"/usr/local/bin/quorvello", "run"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::istringstream in;
    std::ostringstream out, err;
    CLI::Terminal terminal{in, out, err};
    std::vector<Sent> sent;
    // The request is recorded before it is answered, so a refused hold counts in `sent` just as a
    // granted one does.
    const CLI::Sender send = [&](const std::string& cmd, const Json& args, std::chrono::seconds timeout) {
        sent.push_back({cmd, args, timeout});
        return answer(cmd);
    };
    // Takes any arguments, because it is only here to fail the test: `run` has to use the sender
    // for everything it asks.
    const CLI::Attempt attempt = [](auto&&...) -> std::optional<Json> {
        ADD_FAILURE() << "run never asks without launching";
        return std::nullopt;
    };
    // `in`, `out`, `err` and `sent` are held by reference in the terminal and the sender, so they
    // must outlive this call. The results are read only after it has returned.
    const int status = CLI::main(arguments, send, attempt, terminal);
    return {status, out.str(), err.str(), std::move(sent)};
}

TEST(RunWords, TakeAReasonBeforeTheFirstDashesAndTheRestAsTheCommand)
{
    // Without a usable "--reason" the reason is "Running " and the first word of the command.
    // std::nullopt stands for words that leave no command at all, as in "--reason R --".
    const std::pair<std::vector<std::string>, std::optional<RunWords>> cases[] = {
        {{"--reason", "Build", "--", "make", "-j8"}, RunWords{"Build", {"make", "-j8"}}},
        {{"--", "make"}, RunWords{"Running make", {"make"}}},
        {{"make", "test"}, RunWords{"Running make", {"make", "test"}}},
        // A reason without a value before "--" is no reason: every word stays.
        {{"--reason", "--", "make"}, RunWords{"Running --reason", {"--reason", "--", "make"}}},
        {{"--reason"}, RunWords{"Running --reason", {"--reason"}}},
        // Only a leading "--" goes; one later belongs to the command, and so does a "--reason" after it.
        {{"make", "--reason", "R", "--", "x"}, RunWords{"R", {"make", "--", "x"}}},
        {{"--", "--reason", "R", "true"}, RunWords{"Running --reason", {"--reason", "R", "true"}}},
        {{"--", "--"}, RunWords{"Running --", {"--"}}},
        {{}, std::nullopt},
        {{"--"}, std::nullopt},
        {{"--reason", "R", "--"}, std::nullopt},
    };
    for (const auto& [words, expected] : cases)
        EXPECT_EQ(RunWords::read(words), expected) << shown(words);
}

TEST(RunWrapper, HoldsItselfThenTheCommandAndReleasesBothInThatOrder)
{
    testing::TempDir dir;
    const auto pidFile = dir / "pid";
    // The shell writes its own process id ($$) to the file before it exits with 3. That gives the
    // test a pid to compare with the second hold, and a status that cannot be mistaken for plain
    // success or failure.
    const Wrapped wrapped =
        run({"--reason", "Build", "--", "sh", "-c", "echo $$ > '" + pidFile.string() + "'; exit 3"});

    EXPECT_EQ(wrapped.status, 3);
    EXPECT_EQ(wrapped.out, "");
    EXPECT_EQ(wrapped.err, "");
    // The file is complete by now, since run() returns only with the command's exit status. An
    // empty file would make stoi throw and fail the test.
    const int commandPid = std::stoi(testing::readText(pidFile));
    // An ASSERT, because the checks below index up to sent[3] and would read past the end of a
    // shorter list.
    ASSERT_EQ(wrapped.sent.size(), 4u);
    EXPECT_EQ(wrapped.sent[0].cmd, "hold");
    EXPECT_EQ(wrapped.sent[0].args, (Json{{"reason", "Build"}, {"pid", ::getpid()}}));
    EXPECT_EQ(wrapped.sent[1].cmd, "hold");
    EXPECT_EQ(wrapped.sent[1].args, (Json{{"reason", "Build"}, {"pid", commandPid}})) << "env became the command";
    EXPECT_EQ(wrapped.sent[2].cmd, "release");
    EXPECT_EQ(wrapped.sent[2].args, (Json{{"id", "H1"}}));
    EXPECT_EQ(wrapped.sent[3].cmd, "release");
    EXPECT_EQ(wrapped.sent[3].args, (Json{{"id", "H2"}}));
    // Indices 0 and 1 are the holds, with eight seconds each; 2 and 3 are the releases, with four.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(wrapped.sent[i].timeout, i < 2 ? 8s : 4s) << i;

    // The signal actions and the mask are this process's own again.
    struct sigaction action = {};
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    // SIG_DFL is the expected action because the test process is taken to have these signals at
    // their defaults when the test begins.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGCHLD}) {
        ::sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
        EXPECT_FALSE(::sigismember(&blocked, signal)) << signal;
    }
}

TEST(RunWrapper, ExitsWithTheCommandsStatus)
{
    testing::TempDir dir;
    const auto notExecutable = dir / "script";
    // Mode 0644 has no execute bit. The file is found but cannot be run, which gives 126 below
    // instead of the 127 of a missing command.
    testing::writeText(notExecutable, "#!/bin/sh\n", std::filesystem::perms(0644));
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"sh", "-c", "exit 3"}, 3},
        {{"--", "true"}, 0},
        {{"quorvello-no-such-command"}, 127},
        {{notExecutable.string()}, 126},
        // Words go to env after "--": a leading option of env is a command name, and NAME=value still sets a
        // variable for the command.
        {{"--", "-i", "true"}, 127},
        {{"--", "-u", "HOME", "true"}, 127},
        {{"--", "A=1", "sh", "-c", "test \"$A\" = 1"}, 0},
    };
    for (const auto& [words, status] : cases) {
        const Wrapped wrapped = run(words);
        EXPECT_EQ(wrapped.status, status) << shown(words);
        // Even a command that does not exist gets its hold: the process started is env, which has
        // a pid to hold before it fails to find the command and exits with 127.
        EXPECT_EQ(wrapped.sent.size(), 4u) << shown(words) << ": env started, so both holds were asked for";
    }
}

TEST(RunWrapper, AHoldThatIsNotGrantedIsSaidAndTheCommandRunsAnyway)
{
    // The error text is printed with control bytes spelled out, so the escape byte in the second
    // case appears as the four characters \x1b. A refusal without an error leaves the text empty,
    // hence the two blanks in the third.
    const std::pair<Json, std::string> cases[] = {
        {{{"ok", false}, {"error", "Set up Quorvello first"}}, "quorvello: Set up Quorvello first (running anyway)\n"},
        {{{"ok", false}, {"error", "no\x1b[2J"}}, "quorvello: no\\x1b[2J (running anyway)\n"},
        {{{"ok", false}}, "quorvello:  (running anyway)\n"},
    };
    for (const auto& [reply, err] : cases) {
        // The lambda gives the same refusal to every request, so a second hold or a stray release
        // would show up in `sent`.
        const Wrapped wrapped = run({"sh", "-c", "exit 4"}, [&](const std::string&) { return reply; });
        EXPECT_EQ(wrapped.status, 4) << err;
        EXPECT_EQ(wrapped.err, err);
        ASSERT_EQ(wrapped.sent.size(), 1u) << "no hold for the command, nothing to release";
        EXPECT_EQ(wrapped.sent[0].cmd, "hold");
    }

    // A reply that is neither granted nor refused holds nothing either, and says nothing.
    const Wrapped odd = run({"true"}, [](const std::string&) { return Json{{"ok", "yes"}}; });
    // "yes" is a JSON string and not the boolean true, so it does not count as a grant, and the
    // command still decides the status.
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.err, "");
    EXPECT_EQ(odd.sent.size(), 1u);
}

TEST(RunWrapper, ACommandThatCannotBeStartedReleasesTheWrappersHold)
{
    testing::TempMachine machine;
    // With env gone from the test's machine the start itself fails. The 127 below is therefore the
    // wrapper's own, unlike the one env returns for an unknown command, and it comes with a
    // message naming the command.
    std::filesystem::remove(machine.path("/usr/bin/env"));
    const Wrapped wrapped = run({"--reason", "Build", "--", "make", "-j8"});

    EXPECT_EQ(wrapped.status, 127);
    EXPECT_EQ(wrapped.err, "quorvello: couldn't start make\n");
    // No process means no pid to hold, so only the wrapper's hold H1 was asked for, and it must
    // still be released.
    ASSERT_EQ(wrapped.sent.size(), 2u);
    EXPECT_EQ(wrapped.sent[0].args, (Json{{"reason", "Build"}, {"pid", ::getpid()}}));
    EXPECT_EQ(wrapped.sent[1].cmd, "release");
    EXPECT_EQ(wrapped.sent[1].args, (Json{{"id", "H1"}}));
}

} // namespace
} // namespace quorvello
