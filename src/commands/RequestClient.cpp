#include "commands/RequestClient.h"

#include "commands/Wire.h"
#include "core/Files.h"
#include "core/Uuid.h"
#include "host/Host.h"
#include "host/SystemPaths.h"
#include "host/linux/SessionBusNotifications.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

#include <thread>

namespace quorvello {

namespace {

// The reply in the file, when the file holds a JSON object; the file is then deleted.
std::optional<Json> takeReply(const std::filesystem::path& file)
{
    const auto text = Files::read(file);
    auto reply = text ? JsonText::parse(*text) : std::nullopt;
    if (!reply || !reply->is_object())
        return std::nullopt;
    StateFiles::remove(file);
    return reply;
}

} // namespace

RequestClient::RequestClient(DistributedNotifications* notifications, const Clock& clock, Sleep sleep, Waits waits)
    : notifications_(notifications), clock_(clock), sleep_(std::move(sleep)), waits_(waits)
{
}

std::optional<Json> RequestClient::attempt(std::string_view cmd, const Json& args, Duration timeout) const
{
    const std::string id = Uuid::random();
    const Json request = {{"id", id}, {"cmd", cmd}, {"args", args}};
    const auto file = Wire::replyFile(id);
    if (notifications_)
        notifications_->post(Wire::requestName, {{"json", Wire::json(request)}});
    const Time deadline = clock_.now() + timeout;
    while (clock_.now() < deadline) {
        if (auto reply = takeReply(file))
            return reply;
        sleep_(waits_.poll);
    }
    return std::nullopt;
}

Json RequestClient::send(std::string_view cmd, const Json& args, Duration timeout) const
{
    if (auto reply = attempt(cmd, args, timeout))
        return *reply;
    if (Host::current().runningApps->withBundleId(Wire::bundleIdentifier).empty()) {
        Shell::run(SystemPaths::open.resolved(), {"-g", "-b", std::string(Wire::bundleIdentifier)});
        sleep_(waits_.launch);
        if (auto reply = attempt(cmd, args, timeout))
            return *reply;
    }
    return {{"ok", false}, {"error", didNotAnswer}};
}

namespace CLI {

namespace {

const RequestClient& client()
{
    static const SystemClock clock;
    static const std::unique_ptr<DistributedNotifications> bus = SessionBusNotifications::connect();
    static const RequestClient client(
        bus.get(), clock, [](Duration span) { std::this_thread::sleep_for(span); }, RequestClient::Waits{});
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
