// osascript: the administrator prompt of `do shell script ... with administrator privileges`. The machine's prompt
// knob answers it: accept runs the command with /bin/sh, cancel gives error -128 and runs nothing, fail gives an
// authentication error, and ask shows the prompt as pending in the machine's state until `quorvello-machine prompt
// answer` gives one of the three (a prompt left unanswered for two minutes is cancelled). Errors are reported as
// the real tool reports them: "0:<length>: execution error: <message> (<number>)" on standard error and status 1.
#include "core/Files.h"
#include "core/PrivateFolder.h"
#include "machine/Spawn.h"
#include "machine/tools/AppleScript.h"
#include "machine/tools/StandIns.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace quorvello::StandIns {

namespace {

int executionError(std::size_t scriptLength, std::string_view message, int number)
{
    std::cerr << "0:" << scriptLength << ": execution error: " << message << " (" << number << ")\n";
    return 1;
}

constexpr auto promptLimit = std::chrono::minutes(2);
constexpr auto promptPoll = std::chrono::milliseconds(50);

// Shows the prompt as pending and waits for its answer; cancelled when none comes in time. The prompt is gone from
// the state afterwards.
PromptAnswer ask(const Invocation& invocation, const std::string& text)
{
    const pid_t self = ::getpid();
    const auto ours = [self](const MachineState& state) {
        const auto pending = state.pendingPrompt();
        return pending && pending->pid == self ? pending : std::nullopt;
    };
    if (!invocation.machine.update([&](MachineState& state) { state.setPendingPrompt(PendingPrompt{text, self, {}}); }))
        return PromptAnswer::cancel;
    std::optional<PromptAnswer> answer;
    for (const auto deadline = std::chrono::steady_clock::now() + promptLimit;
         !answer && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(promptPoll)) {
        if (const auto current = invocation.machine.read(); current && ours(*current))
            answer = ours(*current)->answer;
    }
    invocation.machine.update([&](MachineState& state) {
        if (ours(state))
            state.setPendingPrompt(std::nullopt);
    });
    return answer.value_or(PromptAnswer::cancel);
}

std::string withoutFinalNewline(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

int osascript(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    std::string source;
    const auto& args = invocation.args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-e" || i + 1 == args.size())
            return fail(invocation, "usage: osascript -e <statement> [-e <statement> ...]");
        source += (source.empty() ? "" : "\n") + args[++i];
    }
    auto script = AppleScript::parseShellScript(source);
    if (!script)
        return fail(invocation, "only do shell script \"...\" [with administrator privileges] [with prompt \"...\"] "
                                "runs here");
    if (script->administrator) {
        PromptAnswer answer = current->promptAnswer();
        if (answer == PromptAnswer::ask)
            answer = ask(invocation, script->prompt.value_or(""));
        switch (answer) {
        case PromptAnswer::cancel: return executionError(source.size(), "User canceled.", -128);
        case PromptAnswer::fail:
            return executionError(source.size(), "The administrator user name or password was incorrect.", -60005);
        case PromptAnswer::accept:
        case PromptAnswer::ask: break;
        }
    }

    const PrivateFolder output("quorvello-osascript");
    if (!output.made())
        return executionError(source.size(), "Cannot create a temporary folder.", -1);
    const std::string out = output.path() / "out", err = output.path() / "err";
    auto pid = Spawn::start("/bin/sh", {"sh", "-c", script->command}, {.out = out, .err = err});
    if (!pid)
        return executionError(source.size(), "Cannot start /bin/sh.", -1);
    const int status = Spawn::wait(*pid);
    if (status != 0) {
        std::string message = withoutFinalNewline(Files::read(err).value_or(""));
        return executionError(source.size(),
                              message.empty() ? "The command exited with a non-zero status." : message, status);
    }
    // The result's line ends come back as carriage returns, as do shell script gives them.
    std::string result = withoutFinalNewline(Files::read(out).value_or(""));
    std::replace(result.begin(), result.end(), '\n', '\r');
    std::cout << result << "\n";
    return 0;
}

} // namespace quorvello::StandIns
