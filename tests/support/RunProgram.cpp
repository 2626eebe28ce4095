/*
 * Runs a child program to its end by way of three files in a temporary folder. The input is
 * written first, the child is spawned with descriptors 0, 1 and 2 opened on those files, and the
 * two outputs are read back after the wait. The folder goes when the function returns, so the
 * result carries the text itself.
 */
#include "support/RunProgram.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

extern char** environ;

namespace quorvello::testing {

namespace {

// The list points into `texts`, which must outlive it and stay unchanged; the null at the end is
// how posix_spawn finds where an array stops.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (auto& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input,
                         const std::optional<std::vector<std::string>>& environment)
{
    // Files rather than pipes: the program can write as much as it likes without waiting for us.
    TempDir streams("quorvello-streams");
    writeText(streams / "in", input);
    const std::string in = (streams / "in").string(), out = (streams / "out").string(),
                      err = (streams / "err").string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = argv;
    // Left empty and unused when no environment was given, as the spawn then passes `environ`; a
    // given but empty one starts the program without variables.
    std::vector<std::string> env = environment.value_or(std::vector<std::string>{});
    auto argPointers = pointers(args);
    auto envPointers = pointers(env);
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                                      environment ? envPointers.data() : environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        throw std::runtime_error("cannot start " + argv.at(0));
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readText(out), readText(err)};
}

} // namespace quorvello::testing
