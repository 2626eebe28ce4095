#include "commands/RequestClient.h"

#include "commands/Wire.h"
#include "core/Uuid.h"
#include "host/Host.h"
#include "host/SessionBus.h"
#include "host/SystemPaths.h"
#include "hostlinux/SessionBusNotifications.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace quorvello {

namespace {

// The reply to the request with this identifier, when its file holds a JSON object; the file and the request's
// marker are then deleted.
std::optional<Json> takeReply(std::string_view id)
{
    const auto file = Wire::replyFile(id);
    const auto text = StateFiles::read(file);
    auto reply = text ? JsonText::parse(*text) : std::nullopt;
    if (!reply || !reply->is_object())
        return std::nullopt;
    StateFiles::remove(file);
    StateFiles::remove(Wire::takenMarker(id));
    return reply;
}

// Every app runs since after that time: none of them was there to hear a request made then (another client has
// launched one meanwhile, say).
bool startedSince(const std::vector<RunningApps::App>& running, Time asked)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(asked.time_since_epoch()).count();
    return std::all_of(running.begin(), running.end(), [&](const RunningApps::App& app) {
        return std::cmp_greater(app.start, micros);
    });
}

} // namespace

std::string RequestClient::noBus(std::string_view address)
{
    return "Quorvello can't be reached: no session bus answers at " + std::string(address)
        + ". Start Quorvello with scripts/run, which starts one there, or run this where DBUS_SESSION_BUS_ADDRESS "
          "names the bus Quorvello runs on.";
}

RequestClient::RequestClient(DistributedNotifications* notifications, const Clock& clock, const Clock& waitClock,
                             Sleep sleep, Waits waits)
    : notifications_(notifications), clock_(clock), waitClock_(waitClock), sleep_(std::move(sleep)), waits_(waits)
{
}

std::optional<Json> RequestClient::attempt(std::string_view cmd, const Json& args, Duration timeout) const
{
    if (!notifications_)
        return std::nullopt;
    const std::string id = Uuid::random();
    // The app carries out no request whose client has stopped waiting.
    const Time deadline = clock_.now() + timeout;
    const Json request = {{"id", id}, {"cmd", cmd}, {"args", args}, {"deadline", unixSeconds(deadline)}};
    notifications_->post(Wire::requestName, {{"json", Wire::json(request)}});
    if (auto reply = replyWithin(id, timeout))
        return reply;
    // Giving up takes the request back, unless the app has it already: then it is being carried out, and its reply
    // is waited for as long again.
    if (Wire::take(id))
        return std::nullopt;
    return replyWithin(id, timeout);
}

std::optional<Json> RequestClient::replyWithin(std::string_view id, Duration wait) const
{
    for (const Time deadline = waitClock_.now() + wait; waitClock_.now() < deadline;) {
        if (auto reply = takeReply(id))
            return reply;
        sleep_(waits_.poll);
    }
    // A last look: a reply written during the last sleep counts.
    return takeReply(id);
}

Json RequestClient::send(std::string_view cmd, const Json& args, Duration timeout) const
{
    // Nothing can reach the app, and an app launched now would have no bus either.
    if (!notifications_)
        return {{"ok", false}, {"error", noBus(SessionBus::address())}};
    const Time asked = clock_.now();
    if (auto reply = attempt(cmd, args, timeout))
        return *reply;
    const auto running = Host::current().runningApps->withBundleId(Wire::bundleIdentifier);
    if (running.empty())
        Shell::run(SystemPaths::open.resolved(), {"-g", "-b", std::string(Wire::bundleIdentifier)});
    else if (!startedSince(running, asked))
        return {{"ok", false}, {"error", didNotAnswer}};
    sleep_(waits_.launch);
    if (auto reply = attempt(cmd, args, timeout))
        return *reply;
    return {{"ok", false}, {"error", didNotAnswer}};
}

namespace CLI {

namespace {

const RequestClient& client()
{
    static const SystemClock clock;
    static const SteadyClock waitClock;
    static const std::unique_ptr<DistributedNotifications> bus = SessionBusNotifications::connect();
    static const RequestClient client(
        bus.get(), clock, waitClock, [](Duration span) { std::this_thread::sleep_for(span); }, RequestClient::Waits{});
    return client;
}

} // namespace

std::optional<Json> attempt(std::string_view cmd, const Json& args, Duration timeout)
{
    return client().attempt(cmd, args, timeout);
}

Json send(std::string_view cmd, const Json& args, Duration timeout)
{
    return client().send(cmd, args, timeout);
}

} // namespace CLI

} // namespace quorvello
