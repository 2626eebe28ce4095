#include "commands/RequestReceiver.h"

#include "commands/Wire.h"
#include "host/Host.h"
#include "platform/StateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// Clients wait 20 seconds at most: a reply older than this is one that nobody will take.
constexpr Duration replyLifetime = 1min;

void removeRepliesBefore(const std::filesystem::path& folder, Time cutoff)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch()).count();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        struct stat status{};
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_mtim.tv_sec < seconds)
            ::unlink(entry.path().c_str());
    }
}

} // namespace

RequestReceiver::RequestReceiver(DistributedNotifications& notifications, Loop& loop, Handler handler)
    : handler_(std::move(handler))
{
    observation_ = notifications.observe(Wire::requestName, loop, [this](const Json& userInfo) {
        if (auto text = jsonMember<std::string>(userInfo, "json"))
            receive(*text);
    });
    sweepReplies();
    sweepTimer_ = loop.every(replyLifetime, [this] { sweepReplies(); });
}

void RequestReceiver::receive(std::string_view requestText) const
{
    if (requestText.size() > largestRequest)
        return;
    auto request = JsonText::parse(requestText);
    if (!request || !request->is_object())
        return;
    const auto id = jsonMember<std::string>(*request, "id");
    const auto cmd = jsonMember<std::string>(*request, "cmd");
    if (!id || !cmd || !Wire::isValidId(*id))
        return;
    const auto args = request->find("args");
    handler_(*cmd, args != request->end() && args->is_object() ? std::move(*args) : Json::object(),
             [id = *id](const Json& reply) {
                 StateFiles::writeAtomically(Wire::json(reply), Wire::replyFile(id), 0600);
             });
}

void RequestReceiver::sweepReplies()
{
    // The one before ended long ago, a minute back.
    if (sweep_.joinable())
        sweep_.join();
    sweep_ = std::jthread(removeRepliesBefore, Wire::replyDir(), Host::current().clock->now() - replyLifetime);
}

} // namespace quorvello
