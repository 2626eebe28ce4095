/*
 * Runs a command as a child process under keep-awake holds and passes its ending on as its own.
 * RunWords::read splits the words, runWrapped takes the holds around the child's start and wait,
 * and releaseHold gives each one back from the reply that granted it. The two holds overlap, so
 * there is no gap between them. A refused hold is reported but does not stop the command.
 */
#include "commands/CliRun.h"

#include "commands/CliOutput.h"
#include "commands/RequestClient.h"
#include "core/JsonRead.h"
#include "host/SystemPaths.h"
#include "platform/ForegroundChild.h"

#include <unistd.h>

#include <algorithm>
#include <ostream>

namespace quorvello::CLI {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

constexpr std::string_view usage = "quorvello run [--reason text] -- <command> [args…]";

// Asks for a hold on the process.
Json hold(const Invocation& call, const std::string& reason, pid_t pid)
{
    return call.send("hold", {{"reason", reason}, {"pid", pid}}, duration_cast<seconds>(Timeouts::standard));
}

} // namespace

std::optional<RunWords> RunWords::read(std::span<const std::string> words)
{
    std::vector<std::string> left(words.begin(), words.end());
    const auto dash = std::find(left.begin(), left.end(), "--");
    std::optional<std::string> reason;
    // The search stops at the first "--", so a later --reason stays with the command: "--reason
    // nightly -- make --reason x" gives the reason "nightly" and the command "make --reason x". A
    // --reason with no text before the "--" is left in place as a command word.
    if (const auto option = std::find(left.begin(), dash, "--reason"); option != dash && option + 1 != dash) {
        reason = *(option + 1);
        left.erase(option, option + 2);
    }
    if (!left.empty() && left.front() == "--")
        left.erase(left.begin());
    if (left.empty())
        return std::nullopt;
    // Braced initializers run left to right, so the command's first word is read before the vector
    // is moved away.
    return RunWords{reason.value_or("Running " + left.front()), std::move(left)};
}

int runWrapped(const Invocation& call)
{
    const auto words = RunWords::read(call.words);
    if (!words) {
        call.terminal.out << usage << '\n';
        return 2;
    }
    const Json first = hold(call, words->reason, ::getpid());
    const auto granted = jsonMember<bool>(first, "ok");
    if (granted == false || RequestClient::isReceived(first)) {
        const Json* said = JsonRead::member(first, granted == false ? "error" : "message");
        printLine(call.terminal.err, "quorvello: " + (said ? textForm(*said) : "") + " (running anyway)");
    }

    // After "--", env takes every word as the command, its arguments or a NAME=value, never as an option of its own.
    std::vector<std::string> envWords{"--"};
    envWords.insert(envWords.end(), words->command.begin(), words->command.end());
    auto child = ForegroundChild::start(SystemPaths::env.resolved(), envWords);
    if (!child) {
        releaseHold(first, call.send);
        printLine(call.terminal.err, "quorvello: couldn't start " + words->command.front());
        return 127;
    }
    // Asked only when the first hold was granted; otherwise the empty object makes the later
    // release do nothing.
    const Json second = granted == true ? hold(call, words->reason, child->pid()) : Json::object();
    releaseHold(first, call.send);
    const ForegroundChild::Ending ending = child->wait();
    releaseHold(second, call.send);

    if (ending.signal == 0)
        return ending.status;
    // Flushed first because the signal may end the process without flushing the streams. Should
    // endBySignal return, the status is 128 plus the signal, such as 130 for signal 2.
    call.terminal.out.flush();
    call.terminal.err.flush();
    endBySignal(ending.signal);
    return 128 + ending.signal;
}

void releaseHold(const Json& holdReply, const Sender& send)
{
    const Json* hold = JsonRead::member(holdReply, "hold");
    if (const auto id = hold ? jsonMember<std::string>(*hold, "id") : std::nullopt)
        send("release", {{"id", *id}}, duration_cast<seconds>(Timeouts::release));
}

} // namespace quorvello::CLI
