// The listener's lines: keepalives, and command messages opened, checked, run and answered.
#include "remote/RelayListener.h"

#include "commands/Wire.h"
#include "host/Host.h"
#include "remote/RelayAddress.h"
#include "remote/RemoteCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvello {

namespace {

// A relay time below this is no time a cursor can be made of.
constexpr double latestCursor = 1e15;

// The cursor of a message event's relay time: its whole seconds, when they are 1 or more.
std::optional<std::string> cursorOf(const std::optional<double>& time)
{
    // The upper bound keeps the cast below within the range of int64_t. A time of 1234.9 gives
    // "1234"; 0.5 gives nothing.
    if (!time || !(*time >= 1 && *time < latestCursor))
        return std::nullopt;
    return std::to_string(static_cast<std::int64_t>(*time));
}

} // namespace

// Each path calls `done` or hands it on, since pump() takes no further line until then. Other
// events and unreadable lines leave the back-off as it is.
void RelayListener::handleLine(const std::string& line, std::function<void()> done)
{
    const auto event = JsonText::parse(line);
    if (!event || !event->is_object())
        return done();
    const auto kind = jsonMember<std::string>(*event, "event");
    if (kind != "keepalive" && kind != "message")
        return done();
    // Keepalives count too: they show that the relay works, so a clean end after one leads to a
    // quick reconnect.
    activity_ = true;
    backOff_ = firstBackOff;
    if (kind == "keepalive")
        return done();
    handleMessage(*event, std::move(done));
}

void RelayListener::handleMessage(const Json& event, std::function<void()> done)
{
    const auto time = jsonMember<double>(event, "time");
    // The cursor moves before any check, so that a message dropped below is not fetched again.
    if (auto cursor = cursorOf(time)) {
        cursor_ = std::move(cursor);
        RemoteCursor::write(*cursor_);
    }
    const auto found = byTopic_.find(jsonMember<std::string>(event, "topic").value_or(""));
    if (found == byTopic_.end())
        return done();
    const Entry& entry = phones_[found->second];
    const auto plaintext =
        RemoteCrypto::open(entry.key, entry.topics.cmd, jsonMember<std::string>(event, "message").value_or(""));
    // A message that does not open with this phone's key, or does not hold a JSON object, gets no
    // reply.
    const auto command = plaintext ? JsonText::parse(*plaintext) : std::nullopt;
    if (!command || !command->is_object())
        return done();
    const std::string id = jsonMember<std::string>(*command, "n").value_or("");
    const std::string cmd = jsonMember<std::string>(*command, "cmd").value_or("");
    const auto givenArgs = command->find("args");
    Json args = givenArgs != command->end() && givenArgs->is_object() ? *givenArgs : Json::object();
    const double t = jsonMember<double>(*command, "t").value_or(0);

    const double at = now();
    double maxAge = largestAge;
    if (cmd == "wake") {
        // Replaces any "_age" the phone sent. With t = 1000 and now = 1090 it is 90; a phone clock
        // running ahead gives 0.
        args["_age"] = std::max(0.0, at - t);
        maxAge = largestWakeAge;
    }
    // By the relay's time, a message from 1000 is still handled at 1300 but dropped without a
    // reply at 1301; a wake has until 11800. Without a relay time, only the guard's check of `t`
    // judges the age.
    if (time && *time + maxAge < at)
        return done();

    RemoteGuard& guardian = owner_.guardian();
    auto error = guardian.check(t, id, maxAge, clock_.now());
    if (!error && !RemoteCrypto::allowed().contains(cmd))
        error = cmd + " isn't allowed from the phone";
    // Saved before the command runs or an error is answered, so the id is already on record if the
    // app stops during execution. This includes an id whose command is not allowed.
    if (!id.empty() && guardian.seen.contains(id))
        guardian.save();
    if (error)
        return answer(entry, id, {{"ok", false}, {"error", *error}}, std::move(done));

    // A missing "dev" becomes null, for which deviceName() gives nothing, and noteSeen() then
    // keeps the stored name.
    owner_.noteSeen(entry.phoneId, RemoteCrypto::deviceName(command->value("dev", Json())));
    owner_.execute(cmd, std::move(args),
                   [weak = weak_from_this(), entry, id, done = std::move(done)](Json reply) mutable {
                       // The reply may come long after the call. Once the listener is cancelled,
                       // `done` is dropped too, as no further line is to be handled.
                       auto self = weak.lock();
                       if (!self || self->cancelled_)
                           return;
                       self->answer(entry, id, std::move(reply), std::move(done));
                   });
}

void RelayListener::answer(const Entry& entry, const std::string& id, Json reply, std::function<void()> done)
{
    // Both members overwrite any the reply already has. "re" tells the phone which command this
    // answers, and "t" is in whole seconds.
    reply["re"] = id;
    reply["t"] = static_cast<std::int64_t>(std::floor(now()));
    // Sealed for the reply topic, while commands are opened with the command topic. If sealing
    // fails, nothing is sent and the next line is taken.
    const auto envelope = RemoteCrypto::seal(entry.key, entry.topics.reply, Wire::compact(reply));
    if (!envelope)
        return done();
    publish(entry, *envelope, std::move(done));
}

void RelayListener::publish(const Entry& entry, const std::string& envelope, std::function<void()> done)
{
    const std::string url = RelayAddress::publish(server_, entry.topics.reply);
    if (!RelayAddress::isUrl(url))
        return done();
    UrlRequest request{.method = "POST", .url = url, .headers = {{"Cache", "yes"}}, .body = envelope,
                       .timeout = publishTimeout};
    // publish_ needs to hold only one task, because busy_ lets one line through at a time. The
    // outcome is ignored: a failed reply is not sent again, and the queue moves on.
    publish_ = Host::current().urlSession->send(
        std::move(request), loop_, [done = std::move(done)](const UrlOutcome&) { done(); });
}

} // namespace quorvello
