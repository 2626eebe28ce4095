#include "commands/RequestReceiver.h"

#include "commands/Wire.h"
#include "core/ReservedFile.h"
#include "host/Host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// Clients wait 20 seconds at most: a reply older than this is one that nobody will take.
constexpr Duration replyLifetime = 1min;
// A request is carried out only this long before its client stops waiting, so that its reply is there in time:
// the status waits a second for its energy reading, and a busy or paused moment may come in between.
constexpr Duration deadlineMargin = 2s;
// Room on disk for a reply, taken before its request is carried out: far more than the reply of any command that
// changes something.
constexpr std::size_t replyRoom = 64 * 1024;

// Whether the client that sent the request will have stopped waiting by the time its reply could be there. A
// request without a deadline (from an older client) has none.
bool tooLate(const Json& request)
{
    const auto deadline = jsonMember<double>(request, "deadline");
    return deadline && Host::current().clock->now() > fromUnixSeconds(*deadline) - deadlineMargin;
}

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
    if (!id || !cmd || !Wire::isValidId(*id) || tooLate(*request))
        return;
    // A request whose reply could not be written is not carried out: its client would call failed what was done.
    std::shared_ptr<ReservedFile> replyFile = ReservedFile::reserve(Wire::replyFile(*id), replyRoom, 0600);
    // Nor one that its client has given up on while this app was held up since the look at the deadline (or whose
    // marker could not be made: its client could not tell that the app has it).
    if (!replyFile || Wire::take(*id))
        return;
    const auto args = request->find("args");
    handler_(*cmd, args != request->end() && args->is_object() ? std::move(*args) : Json::object(),
             [replyFile](const Json& reply) { replyFile->commit(Wire::json(reply)); });
}

void RequestReceiver::sweepReplies()
{
    // The one before ended long ago, a minute back.
    if (sweep_.joinable())
        sweep_.join();
    sweep_ = std::jthread(removeRepliesBefore, Wire::replyDir(), Host::current().clock->now() - replyLifetime);
}

} // namespace quorvello
