#include "commands/RequestReceiver.h"

#include "commands/Wire.h"
#include "platform/StateFiles.h"

namespace quorvello {

RequestReceiver::RequestReceiver(DistributedNotifications& notifications, Loop& loop, Handler handler)
    : handler_(std::move(handler))
{
    observation_ = notifications.observe(Wire::requestName, loop, [this](const Json& userInfo) {
        if (auto text = jsonMember<std::string>(userInfo, "json"))
            receive(*text);
    });
}

void RequestReceiver::receive(std::string_view requestText) const
{
    const auto request = JsonText::parse(requestText);
    if (!request || !request->is_object())
        return;
    const auto id = jsonMember<std::string>(*request, "id");
    const auto cmd = jsonMember<std::string>(*request, "cmd");
    if (!id || !cmd || !Wire::isValidId(*id))
        return;
    const auto args = request->find("args");
    handler_(*cmd, args != request->end() && args->is_object() ? *args : Json::object(),
             [id = *id](const Json& reply) {
                 StateFiles::writeAtomically(Wire::json(reply), Wire::replyFile(id), 0600);
             });
}

} // namespace quorvello
