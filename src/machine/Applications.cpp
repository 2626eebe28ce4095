/*
 * Keeps the list of running applications as JSON records inside the machine state. Reading turns
 * the records back into apps and leaves out those whose process is gone; each change starts from
 * such a reading and puts back a rebuilt array, so ended apps drop out then. Launching starts a
 * bundle's executable and records it.
 */
#include "machine/Applications.h"

#include "core/JsonRead.h"
#include "host/ProcFs.h"
#include "machine/Spawn.h"

#include <array>

namespace quorvello::Applications {

namespace {

using Policy = AppBundle::ActivationPolicy;

constexpr const char* part = "runningApps";
// Read in both directions, so a word written by toJson is one that policyOf finds again.
constexpr std::array<std::pair<Policy, std::string_view>, 3> policyWords = {{
    {Policy::regular, "regular"},
    {Policy::accessory, "accessory"},
    {Policy::prohibited, "prohibited"},
}};

std::optional<Policy> policyOf(const Json& word)
{
    for (const auto& [policy, text] : policyWords)
        if (word == text)
            return policy;
    return std::nullopt;
}

std::optional<RunningApps::App> fromJson(const Json& record)
{
    auto pid = JsonRead::requiredMember(record, "pid", JsonRead::whole<pid_t>);
    // The start time goes with the pid because pids are reused; a record lacking either can't be
    // tied to a process and is dropped.
    auto start = JsonRead::requiredMember(record, "pidStart", JsonRead::whole<std::uint64_t>);
    if (!pid || !start)
        return std::nullopt;
    RunningApps::App app;
    app.pid = *pid;
    app.start = *start;
    std::optional<Policy> policy;
    if (!JsonRead::optionalMember(record, "bundleId", app.bundleId, JsonRead::text)
        || !JsonRead::optionalMember(record, "bundlePath", app.bundlePath, JsonRead::text)
        || !JsonRead::optionalMember(record, "name", app.name, JsonRead::text)
        || !JsonRead::optionalMember(record, "policy", policy, policyOf))
        return std::nullopt;
    // A record without a policy counts as a regular app.
    app.policy = policy.value_or(Policy::regular);
    return app;
}

Json toJson(const RunningApps::App& app)
{
    Json record = {{"pid", app.pid}, {"pidStart", app.start}};
    if (app.bundleId)
        record["bundleId"] = *app.bundleId;
    if (app.bundlePath)
        record["bundlePath"] = *app.bundlePath;
    if (app.name)
        record["name"] = *app.name;
    record["policy"] = policyWord(app.policy);
    return record;
}

} // namespace

std::vector<RunningApps::App> running(const MachineState& state)
{
    std::vector<RunningApps::App> apps;
    const Json* records = JsonRead::member(state.json(), part);
    if (!records || !records->is_array())
        return apps;
    // A record of pid 412 started at 9000 is left out once pid 412 belongs to a process started at
    // 9500.
    for (const Json& record : *records)
        if (auto app = fromJson(record); app && ProcFs::isSame(app->pid, app->start))
            apps.push_back(std::move(*app));
    return apps;
}

void record(MachineState& state, const RunningApps::App& app)
{
    // Built apart and assigned last, because running still reads the old array. An older record
    // with the same pid gives way, and the app goes to the end.
    Json records = Json::array();
    for (const RunningApps::App& other : running(state))
        if (other.pid != app.pid)
            records.push_back(toJson(other));
    records.push_back(toJson(app));
    state.json()[part] = std::move(records);
}

// Both pid and start must match. False means no such app is running; the array is rewritten even
// then.
bool setPolicy(MachineState& state, pid_t pid, std::uint64_t start, RunningApps::ActivationPolicy policy)
{
    std::vector<RunningApps::App> apps = running(state);
    bool found = false;
    Json records = Json::array();
    for (RunningApps::App& app : apps) {
        if (app.pid == pid && app.start == start) {
            app.policy = policy;
            found = true;
        }
        records.push_back(toJson(app));
    }
    state.json()[part] = std::move(records);
    return found;
}

std::string_view policyWord(RunningApps::ActivationPolicy policy)
{
    for (const auto& [each, word] : policyWords)
        if (each == policy)
            return word;
    return {};
}

std::optional<pid_t> launch(MachineState& state, const std::string& bundlePath, const AppBundle::Info& info)
{
    if (!info.executable)
        return std::nullopt;
    const auto pid = Spawn::start(*info.executable, {*info.executable}, {.newSession = true});
    // Without a start time the process couldn't be told from a later one with its pid, so nothing
    // is recorded and the result is empty, as when the start fails.
    const auto start = pid ? ProcFs::startTime(*pid) : std::nullopt;
    if (!start)
        return std::nullopt;
    record(state, {.pid = *pid,
                   .start = *start,
                   .bundleId = info.names.identifier,
                   .bundlePath = bundlePath,
                   .name = info.names.name,
                   .policy = info.policy});
    return pid;
}

} // namespace quorvello::Applications
