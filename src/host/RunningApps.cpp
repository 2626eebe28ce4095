/*
 * Keeps the running apps as an array inside the machine's state. Every reading parses that array
 * anew and passes on just the records whose pid and start time ProcFs::isSame still accepts.
 * Registering rewrites the array from such a filtered reading, so records of ended processes drop
 * out then; a lookup filters its own copy and writes nothing back.
 */
#include "host/RunningApps.h"

#include "core/JsonRead.h"
#include "host/linux/ProcFs.h"
#include "machine/Machine.h"

#include <unistd.h>

namespace quorvello::RunningApps {

namespace {

constexpr const char* part = "runningApps";

std::optional<App> fromJson(const Json& record)
{
    auto pid = JsonRead::requiredMember(record, "pid", JsonRead::whole<pid_t>);
    auto start = JsonRead::requiredMember(record, "pidStart", JsonRead::whole<std::uint64_t>);
    auto bundleId = JsonRead::requiredMember(record, "bundleId", JsonRead::text);
    auto bundlePath = JsonRead::requiredMember(record, "bundlePath", JsonRead::text);
    // A record with any of the four members unreadable is dropped whole, so one damaged entry
    // costs one app and not the list.
    if (!pid || !start || !bundleId || !bundlePath)
        return std::nullopt;
    return App{*pid, *start, std::move(*bundleId), std::move(*bundlePath)};
}

Json toJson(const App& app)
{
    return {{"pid", app.pid}, {"pidStart", app.start}, {"bundleId", app.bundleId}, {"bundlePath", app.bundlePath}};
}

// The records of processes that still run, in their order.
std::vector<App> running(const MachineState& state)
{
    std::vector<App> apps;
    const Json* records = JsonRead::member(state.json(), part);
    if (!records || !records->is_array())
        return apps;
    for (const Json& record : *records)
        if (auto app = fromJson(record); app && ProcFs::isSame(app->pid, app->start))
            apps.push_back(std::move(*app));
    return apps;
}

} // namespace

bool registerSelf(std::string_view bundleId, std::string_view bundlePath)
{
    const Machine machine = Machine::current();
    const pid_t self = ::getpid();
    const auto start = ProcFs::startTime(self);
    if (!machine.exists() || !start)
        return false;
    return machine
        .update([&](MachineState& state) {
            Json records = Json::array();
            // This process's earlier record is left out here and a fresh one goes last: with 10,
            // 20 and 30 recorded, 20 registering again gives 10, 30, 20.
            for (const App& app : running(state))
                if (app.pid != self)
                    records.push_back(toJson(app));
            records.push_back(toJson({self, *start, std::string(bundleId), std::string(bundlePath)}));
            // Replaced only now, because running() reads this same member.
            state.json()[part] = std::move(records);
        })
        .has_value();
}

std::vector<App> withBundleId(std::string_view bundleId)
{
    auto state = Machine::current().read();
    if (!state)
        return {};
    std::vector<App> apps = running(*state);
    std::erase_if(apps, [&](const App& app) { return app.bundleId != bundleId; });
    return apps;
}

} // namespace quorvello::RunningApps
