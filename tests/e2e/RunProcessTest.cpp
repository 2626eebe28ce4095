// `quorvello run` as the real executable, under a shell and on a pseudo-terminal, with real commands; the app's
// side of the holds is played by the test on a bus of its own.
#include "core/Text.h"
#include "support/AnsweringApp.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::readText;
using testing::runProgram;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> split;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        split.push_back(line);
    return split;
}

class RunProcess : public ::testing::Test {
protected:
    // The words of `Quorvello cli run -- <signal child> <log> <signal> <end>`.
    std::vector<std::string> wrappedSignalChild(const std::string& signal, const std::string& end) const
    {
        return {QUORVELLO_EXE, "cli", "run", "--", "/usr/bin/python3", QUORVELLO_SIGNAL_CHILD, log.string(),
                signal, end};
    }
    // The signal child's log once it waits for its signal; empty when it did not come that far.
    std::vector<std::string> logWhenReady() const
    {
        eventually([this] { return readText(log).starts_with("ready "); });
        return lines(readText(log));
    }
    std::vector<std::string> requested() const
    {
        std::vector<std::string> commands;
        for (const auto& request : app.requests())
            commands.push_back(request.cmd);
        return commands;
    }

    testing::TempMachine machine;
    testing::TempHome home;
    testing::TempDir dir;
    const std::filesystem::path log = dir / "log";
    testing::PrivateBus bus;
    testing::AnsweringApp app{bus, [holds = 0](const std::string& cmd, const Json&) mutable {
                                  if (cmd == "hold")
                                      return Json{{"ok", true}, {"hold", {{"id", "H" + std::to_string(++holds)}}}};
                                  return Json{{"ok", true}};
                              }};
};

TEST_F(RunProcess, TheShellSeesTheCommandsStatusAndOutput)
{
    const auto terminated =
        runProgram({"/bin/sh", "-c", "\"$0\" cli run -- sh -c 'kill -TERM $$'; echo $?", QUORVELLO_EXE});
    EXPECT_EQ(terminated.out, "143\n");
    EXPECT_EQ(terminated.err, "Terminated\n") << "the shell saw a command ended by SIGTERM";
    const std::vector<std::string> bothHoldsReleased = {"hold", "hold", "release", "release"};
    EXPECT_EQ(requested(), bothHoldsReleased) << "released before the wrapper ended as the command did";

    // A command that dumps core ends the wrapper by its signal, without a core of the wrapper's own.
    const std::string script =
        "ulimit -c unlimited 2>/dev/null; cd \"$1\" && \"$0\" cli run -- sh -c 'kill -QUIT $$'; echo $?";
    const auto quit = runProgram({"/bin/sh", "-c", script, QUORVELLO_EXE, dir.path().string()});
    EXPECT_EQ(quit.out, "131\n");
    EXPECT_EQ(quit.err, "Quit\n") << "not \"Quit (core dumped)\"";

    const auto variable = runProgram({QUORVELLO_EXE, "cli", "run", "--", "A=1", "sh", "-c", "echo $A"});
    EXPECT_EQ(variable.status, 0);
    EXPECT_EQ(variable.out, "1\n");

    const auto exited = runProgram({QUORVELLO_EXE, "cli", "run", "sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(exited.status, 3);
    EXPECT_EQ(exited.out, "out\n") << "nothing of the replies is printed";
    EXPECT_EQ(exited.err, "err\n");
}

TEST_F(RunProcess, ATerminateSentToTheWrapperReachesTheCommandOnce)
{
    testing::ChildProcess wrapper(wrappedSignalChild("SIGTERM", "3"));
    const pid_t wrapperPid = wrapper.pid();
    const auto ready = logWhenReady();
    ASSERT_EQ(ready.size(), 1u) << readText(log);
    wrapper.signal(SIGTERM);

    EXPECT_EQ(wrapper.exitStatus(), 3) << "the wrapper ends with the command's status";
    EXPECT_EQ(lines(readText(log)),
              (std::vector<std::string>{ready[0], "SIGTERM from process " + std::to_string(wrapperPid), "cleaned"}));
}

// Ctrl-C typed on a terminal whose foreground job is a bash script running the wrapper: the terminal's SIGINT
// reaches the command by itself and only once; the command cleans up before the wrapper ends, and the wrapper
// ends as the command did, by SIGINT, so the script stops there.
TEST_F(RunProcess, CtrlCOnTheTerminalReachesTheCommandOnceAndStopsTheScript)
{
    std::vector<std::string> words = {"/bin/bash", "-c", "\"$@\"; echo went on >> " + Text::shellQuoted(log.string()),
                                      "bash"};
    const std::vector<std::string> wrapped = wrappedSignalChild("SIGINT", "again");
    words.insert(words.end(), wrapped.begin(), wrapped.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t script = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(script, 0);
    if (script == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto ready = logWhenReady();
    ASSERT_EQ(ready.size(), 1u) << readText(log);
    ASSERT_EQ(::write(terminal, "\x03", 1), 1);

    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(script, &status, WNOHANG) == script; });
    if (!ended) {
        ::kill(script, SIGKILL);
        ::waitpid(script, &status, 0);
    }
    ::close(terminal);
    ASSERT_TRUE(ended) << readText(log);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "bash stopped by the Ctrl-C: " << status;
    EXPECT_EQ(lines(readText(log)), (std::vector<std::string>{ready[0], "SIGINT from the terminal", "cleaned"}));
}

} // namespace
} // namespace quorvello
