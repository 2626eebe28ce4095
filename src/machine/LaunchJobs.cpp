/*
 * Translates launch jobs between property lists, the records in the state and Job values, and
 * works out when a job is next due. A Job is a copy: to change a loaded one, find it, alter it and
 * store it again under the same target. Property lists are checked and may be rejected with a
 * reason, whereas stored records are read leniently, with defaults for what is absent.
 */
#include "machine/LaunchJobs.h"

namespace quorvello::LaunchJobs {

namespace {

template <typename T>
Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Job fromRecord(const Json& record)
{
    Job job;
    job.domain = jsonMember<std::string>(record, "domain").value_or("");
    job.label = jsonMember<std::string>(record, "label").value_or("");
    job.plist = jsonMember<std::string>(record, "plist").value_or("");
    // Arguments that are not strings are dropped here, while fromPropertyList() rejects the whole
    // list for one.
    if (auto args = record.find("programArguments"); args != record.end() && args->is_array())
        for (const Json& arg : *args)
            if (arg.is_string())
                job.arguments.push_back(arg.get<std::string>());
    job.startInterval = jsonMember<int>(record, "startInterval");
    job.runAtLoad = jsonMember<bool>(record, "runAtLoad").value_or(false);
    job.standardOutPath = jsonMember<std::string>(record, "standardOutPath").value_or("");
    job.standardErrorPath = jsonMember<std::string>(record, "standardErrorPath").value_or("");
    job.loadedAt = jsonMember<double>(record, "loadedAt").value_or(0);
    job.lastRun = jsonMember<double>(record, "lastRun");
    job.lastExitStatus = jsonMember<int>(record, "lastExitStatus");
    job.runs = jsonMember<int>(record, "runs").value_or(0);
    job.pid = jsonMember<pid_t>(record, "pid");
    return job;
}

} // namespace

std::vector<Job> list(const MachineState& state)
{
    std::vector<Job> jobs;
    auto it = state.json().find("launchd");
    if (it == state.json().end() || !it->is_object())
        return jobs;
    for (const Json& record : *it)
        if (record.is_object())
            jobs.push_back(fromRecord(record));
    return jobs;
}

std::optional<Job> find(const MachineState& state, const std::string& target)
{
    for (Job& job : list(state))
        if (job.target() == target)
            return std::move(job);
    return std::nullopt;
}

void store(MachineState& state, const Job& job)
{
    // Replaces the whole record, so members not listed here are lost. Absent optional values are
    // written as null.
    state.part("launchd")[job.target()] = Json{
        {"domain", job.domain},
        {"label", job.label},
        {"plist", job.plist},
        {"programArguments", job.arguments},
        {"startInterval", orNull(job.startInterval)},
        {"runAtLoad", job.runAtLoad},
        {"standardOutPath", job.standardOutPath},
        {"standardErrorPath", job.standardErrorPath},
        {"loadedAt", job.loadedAt},
        {"lastRun", orNull(job.lastRun)},
        {"lastExitStatus", orNull(job.lastExitStatus)},
        {"runs", job.runs},
        {"pid", orNull(job.pid)},
    };
}

bool remove(MachineState& state, const std::string& target)
{
    return state.part("launchd").erase(target) > 0;
}

std::variant<Job, std::string> fromPropertyList(const std::string& domain, const std::string& plistPath,
                                                const Json& plist, Time now)
{
    if (!plist.is_object())
        return std::string("the property list is not a dictionary");
    auto label = jsonMember<std::string>(plist, "Label");
    if (!label || label->empty())
        return std::string("the property list has no Label");
    Job job;
    job.domain = domain;
    job.label = *label;
    job.plist = plistPath;
    if (auto args = plist.find("ProgramArguments"); args != plist.end() && args->is_array()) {
        for (const Json& arg : *args) {
            if (!arg.is_string())
                return std::string("ProgramArguments holds a value that is not a string");
            job.arguments.push_back(arg.get<std::string>());
        }
    }
    // "Program" takes the place of the first argument, as that is what gets started: "/bin/sh"
    // with the arguments "sh", "-c", "x" becomes "/bin/sh", "-c", "x". Without arguments it
    // becomes the only one.
    if (auto program = jsonMember<std::string>(plist, "Program")) {
        if (job.arguments.empty())
            job.arguments.push_back(*program);
        else
            job.arguments.front() = *program;
    }
    if (job.arguments.empty())
        return std::string("the property list names no program");
    // A zero or negative interval counts as none; nextRun() would otherwise keep giving times that
    // are already due.
    if (auto interval = jsonMember<int>(plist, "StartInterval"); interval && *interval > 0)
        job.startInterval = interval;
    job.runAtLoad = jsonMember<bool>(plist, "RunAtLoad").value_or(false);
    job.standardOutPath = jsonMember<std::string>(plist, "StandardOutPath").value_or("");
    job.standardErrorPath = jsonMember<std::string>(plist, "StandardErrorPath").value_or("");
    job.loadedAt = unixSeconds(now);
    return job;
}

std::optional<double> nextRun(const Job& job)
{
    // A run from before this load does not count. A run at the very moment of loading does, or a
    // job started at once would be due at load again.
    const bool ranSinceLoad = job.lastRun && *job.lastRun >= job.loadedAt;
    if (!ranSinceLoad && job.runAtLoad)
        return job.loadedAt;
    if (!job.startInterval)
        return std::nullopt;
    // Loaded at 1000 with an interval of 60, a job that runs at load is due at 1000 and, once
    // started then, at 1060. Without running at load it is first due at 1060.
    return (ranSinceLoad ? *job.lastRun : job.loadedAt) + *job.startInterval;
}

} // namespace quorvello::LaunchJobs
