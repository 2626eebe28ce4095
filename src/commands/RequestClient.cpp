#include "commands/RequestClient.h"

#include "commands/Wire.h"
#include "core/Uuid.h"
#include "host/Host.h"
#include "host/SessionBus.h"
#include "host/SystemPaths.h"
#include "hostlinux/SessionBusNotifications.h"
#include "platform/AppLock.h"
#include "platform/Heartbeat.h"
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

// How the person knows the state folder.
constexpr std::string_view folderName = "~/Library/Application Support/Quorvello";

Json failure(std::string_view error)
{
    return {{"ok", false}, {"error", error}};
}

// Some app runs: its heartbeat is alive, or a process holds app.lock (an app that has not beaten yet).
bool appRuns()
{
    return Heartbeat::appIsAlive() || AppLock::held();
}

} // namespace

std::string RequestClient::noBus(std::string_view address)
{
    return "Quorvello can't be reached: no session bus answers at " + std::string(address)
        + ". Start Quorvello with scripts/run, which starts one there, or run this where DBUS_SESSION_BUS_ADDRESS "
          "names the bus Quorvello runs on.";
}

std::string RequestClient::couldNotAnswer(std::error_code why)
{
    if (why)
        return "Quorvello is running but couldn't answer: its folder " + std::string(folderName)
            + " can't be written (" + why.message() + ").";
    return "Quorvello is running but couldn't answer in time. It may be held up, or unable to write to its folder "
        + std::string(folderName) + ".";
}

Json RequestClient::received(std::string_view cmd, bool stopped)
{
    std::string message = "Quorvello received the request but ";
    message += stopped ? "stopped running before it answered" : "hasn't answered yet";
    // A status changes nothing: there is nothing left to carry out, nor to check.
    if (cmd == "status")
        message += ".";
    else
        message += stopped ? ": it may or may not have carried it out. Check with quorvello status."
                           : ": it may still carry it out. Check with quorvello status.";
    return {{"pending", true}, {"message", message}};
}

bool RequestClient::isReceived(const Json& reply)
{
    return jsonMember<bool>(reply, "pending") == true && !reply.contains("ok");
}

RequestClient::RequestClient(DistributedNotifications* notifications, const Clock& clock, const SteadyClock& steady,
                             Sleep sleep, Waits waits)
    : notifications_(notifications), clock_(clock), steady_(steady), sleep_(std::move(sleep)), waits_(waits)
{
}

std::optional<Json> RequestClient::attempt(std::string_view cmd, const Json& args, Duration timeout) const
{
    return exchange(cmd, args, timeout).reply;
}

RequestClient::Exchange RequestClient::exchange(std::string_view cmd, const Json& args, Duration timeout) const
{
    if (!notifications_)
        return {};
    const std::string id = Uuid::random();
    // The app carries out no request whose client has stopped waiting.
    const Json request = {{"id", id}, {"cmd", cmd}, {"args", args}, {"deadline", unixSeconds(clock_.now() + timeout)}};
    notifications_->post(Wire::requestName, {{"json", Wire::json(request)}});
    if (auto reply = replyBefore(id, steady_.steadyNow() + timeout))
        return {std::move(reply), {}};
    // Giving up takes the request back, unless the app has it already.
    const std::error_code taken = Wire::take(id);
    if (!taken)
        return {};
    // Nobody has it: the app could not have made the marker either, nor found room for its reply.
    if (taken != std::errc::file_exists)
        return {std::nullopt, taken};
    // It is being carried out: its reply is waited for while the app lives, and may come later still.
    if (auto reply = replyBefore(id, steady_.steadyNow() + waits_.taken, Heartbeat::appIsAlive))
        return {std::move(reply), {}};
    return {received(cmd, !appRuns()), {}};
}

std::optional<Json> RequestClient::replyBefore(std::string_view id, Instant deadline,
                                               const std::function<bool()>& awaited) const
{
    while (steady_.steadyNow() < deadline && awaited()) {
        if (auto reply = takeReply(id))
            return reply;
        sleep_(waits_.poll);
    }
    // A last look: a reply written during the last sleep counts.
    return takeReply(id);
}

Json RequestClient::unanswered(std::error_code folderProblem)
{
    if (!appRuns())
        return failure(didNotAnswer);
    return failure(couldNotAnswer(folderProblem));
}

Json RequestClient::send(std::string_view cmd, const Json& args, Duration timeout) const
{
    // Nothing can reach the app, and an app launched now would have no bus either.
    if (!notifications_)
        return failure(noBus(SessionBus::address()));
    const Time asked = clock_.now();
    const Exchange first = exchange(cmd, args, timeout);
    if (first.reply)
        return *first.reply;
    const auto running = Host::current().runningApps->withBundleId(Wire::bundleIdentifier);
    if (running.empty())
        Shell::run(SystemPaths::open.resolved(), {"-g", "-b", std::string(Wire::bundleIdentifier)});
    else if (!startedSince(running, asked))
        return unanswered(first.folderProblem);
    sleep_(waits_.launch);
    const Exchange second = exchange(cmd, args, timeout);
    if (second.reply)
        return *second.reply;
    return unanswered(second.folderProblem ? second.folderProblem : first.folderProblem);
}

namespace CLI {

namespace {

const RequestClient& client()
{
    static const SystemClock clock;
    static const SystemSteadyClock steady;
    static const std::unique_ptr<DistributedNotifications> bus = SessionBusNotifications::connect();
    static const RequestClient client(
        bus.get(), clock, steady, [](Duration span) { std::this_thread::sleep_for(span); }, RequestClient::Waits{});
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
