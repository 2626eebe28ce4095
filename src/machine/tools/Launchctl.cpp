// launchctl: loading (bootstrap), unloading (bootout) and describing (print) launch agents. The machine's launchd
// (quorvello-machine launchd) runs what is loaded.
#include "core/Files.h"
#include "core/Numbers.h"
#include "core/PropertyList.h"
#include "machine/LaunchJobs.h"
#include "machine/tools/StandIns.h"

#include <iostream>

namespace quorvello::StandIns {

namespace {

// "gui/<uid>" or "user/<uid>".
bool isDomain(std::string_view text)
{
    // "gui/501" splits at the first slash into the kind "gui" and the number "501". Text without a
    // slash is no domain.
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return false;
    const auto kind = text.substr(0, slash);
    return (kind == "gui" || kind == "user") && Numbers::parseInteger(text.substr(slash + 1)).has_value();
}

// "<domain>/<label>".
bool isServiceTarget(std::string_view text)
{
    // The last slash separates the label: "gui/501/com.example.agent" gives the domain "gui/501"
    // and a label. A plain "gui/501" leaves "gui" before the slash, which isDomain refuses, and
    // "gui/501/" is refused because its label is empty.
    const auto slash = text.rfind('/');
    return slash != std::string_view::npos && slash + 1 < text.size() && isDomain(text.substr(0, slash));
}

// The job is built from the file first and stored in one state change at the end, so a bad file
// never gets as far as changing the state.
int bootstrap(const Invocation& invocation, const MachineState& current)
{
    const auto& args = invocation.args;
    if (args.size() != 3 || !isDomain(args[1]))
        return fail(invocation, "usage: launchctl bootstrap <domain> <plist path>", 64);
    if (auto status = knobFailure(invocation, current, "launchctl.bootstrap", "Bootstrap failed"))
        return *status;
    auto text = Files::read(args[2]);
    // A failed read and a failed parse both end as an empty plist, which the next statement turns
    // into the "cannot read" text. That text has the same variant type as the result of
    // fromPropertyList, so one test below handles the problems of both.
    auto plist = text ? PropertyList::parse(*text) : std::nullopt;
    auto job = plist ? LaunchJobs::fromPropertyList(args[1], args[2], *plist, std::chrono::system_clock::now())
                     : std::variant<LaunchJobs::Job, std::string>(std::string("cannot read ") + args[2]);
    if (auto* problem = std::get_if<std::string>(&job)) {
        std::cerr << "Bootstrap failed: 5: Input/output error\n(" << *problem << ")\n";
        return 5;
    }
    const auto& loaded = std::get<LaunchJobs::Job>(job);
    bool already = false;
    // The duplicate check looks at the state handed to the edit, not at `current`, which was read
    // earlier and may be out of date by now. Check and store have to stay in the same edit.
    int status = change(invocation, [&](MachineState& state) {
        already = LaunchJobs::find(state, loaded.target()).has_value();
        if (!already)
            LaunchJobs::store(state, loaded);
    });
    // The edit can only report through the captured flag. A job that is already loaded is left as
    // it is, and the answer is 5 whatever the change returned.
    if (already) {
        std::cerr << "Bootstrap failed: 5: Input/output error\n";
        return 5;
    }
    return status;
}

int bootout(const Invocation& invocation, const MachineState& current)
{
    const auto& args = invocation.args;
    std::string target;
    // The number of arguments selects the form: two for a service target, three for a domain with
    // a plist path, whose label then completes the target.
    if (args.size() == 2 && isServiceTarget(args[1])) {
        target = args[1];
    } else if (args.size() == 3 && isDomain(args[1])) {
        auto text = Files::read(args[2]);
        auto plist = text ? PropertyList::parse(*text) : std::nullopt;
        auto label = plist ? jsonMember<std::string>(*plist, "Label") : std::nullopt;
        // An unreadable file, an unparsable one and a plist that yields no Label all arrive here
        // as an empty label.
        if (!label) {
            std::cerr << "Boot-out failed: 5: Input/output error\n";
            return 5;
        }
        // The same "<domain>/<label>" form as a typed target: "gui/501" and the label
        // "com.example.agent" give "gui/501/com.example.agent".
        target = args[1] + "/" + *label;
    } else {
        return fail(invocation, "usage: launchctl bootout <service target> | <domain> <plist path>", 64);
    }
    if (auto status = knobFailure(invocation, current, "launchctl.bootout", "Boot-out failed"))
        return *status;
    bool removed = false;
    int status = change(invocation, [&](MachineState& state) { removed = LaunchJobs::remove(state, target); });
    // The status is looked at first because change has already told of its own failure; without
    // that test a state that could not be written would also be reported as a missing service.
    if (status == 0 && !removed) {
        std::cerr << "Boot-out failed: 3: No such process\n";
        return 3;
    }
    return status;
}

// Describes the job from the state read at the start and changes nothing.
int print(const Invocation& invocation, const MachineState& current)
{
    const auto& args = invocation.args;
    if (args.size() != 2 || !isServiceTarget(args[1]))
        return fail(invocation, "usage: launchctl print <service target>", 64);
    if (auto status = knobFailure(invocation, current, "launchctl.print", "print"))
        return *status;
    auto job = LaunchJobs::find(current, args[1]);
    if (!job) {
        // isServiceTarget has accepted the argument, so there is a slash with a label after it and
        // both substrings are in range.
        const auto slash = args[1].rfind('/');
        std::cerr << "Bad request.\nCould not find service \"" << args[1].substr(slash + 1)
                  << "\" in domain for " << args[1].substr(0, slash) << "\n";
        return 113;
    }
    // A job counts as running exactly when it has a pid; the active count and the state line both
    // follow from that. The program is the first argument, or blank when the list is empty, where
    // front() must not be called.
    std::cout << job->target() << " = {\n"
              << "\tactive count = " << (job->pid ? 1 : 0) << "\n"
              << "\tpath = " << job->plist << "\n"
              << "\tstate = " << (job->pid ? "running" : "not running") << "\n"
              << "\tprogram = " << (job->arguments.empty() ? "" : job->arguments.front()) << "\n"
              << "\targuments = {\n";
    for (const auto& argument : job->arguments)
        std::cout << "\t\t" << argument << "\n";
    std::cout << "\t}\n";
    // The run interval is left out when the job has none, while the exit code line below is
    // printed in either case.
    if (job->startInterval)
        std::cout << "\trun interval = " << *job->startInterval << " seconds\n";
    std::cout << "\truns = " << job->runs << "\n";
    if (job->lastExitStatus)
        std::cout << "\tlast exit code = " << *job->lastExitStatus << "\n";
    else
        std::cout << "\tlast exit code = (never exited)\n";
    std::cout << "}\n";
    return 0;
}

} // namespace

int launchctl(const Invocation& invocation)
{
    auto current = state(invocation);
    if (!current)
        return 1;
    // Without arguments the verb is empty, matches none of the verbs below and ends in the usage
    // message with status 64.
    const std::string verb = invocation.args.empty() ? "" : invocation.args[0];
    if (verb == "bootstrap")
        return bootstrap(invocation, *current);
    if (verb == "bootout")
        return bootout(invocation, *current);
    if (verb == "print")
        return print(invocation, *current);
    return fail(invocation, "usage: launchctl bootstrap | bootout | print ...", 64);
}

} // namespace quorvello::StandIns
