/*
 * Turns the engine's events into a sound, a push to the person's ntfy topic and a system
 * notification. create registers the callbacks with the services, and from then on the services
 * drive everything. Each finished or needs-you event reads the configuration anew, so a changed
 * setting applies from the next event. Pushes under way are held in pushes_, which is cleared of
 * ended ones before the next is added.
 */
#include "remote/Notifier.h"

#include "core/Numbers.h"
#include "host/Host.h"
#include "menubar/AppServices.h"
#include "remote/NtfyPush.h"

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

// "89 min" below an hour and a half, else hours to a tenth: "1.5 hours", "2 hours".
std::string busyFor(double minutes)
{
    // The engine reports at least a minute; anything else shows as that.
    const double shown = std::isfinite(minutes) ? std::max(minutes, 1.0) : 1.0;
    // The cast drops the fraction: 89.9 shows as "89 min", and 90 is the first value shown in
    // hours, "1.5 hours".
    if (shown < 90)
        return Numbers::integer(static_cast<long long>(shown)) + " min";
    std::string hours = Numbers::fixed(shown / 60, 1) + " hours";
    // The space in the pattern ties it to the end of the number: 120 minutes give "2.0 hours" and
    // then "2 hours", while "10.5 hours" stays.
    for (auto at = hours.find(".0 "); at != std::string::npos; at = hours.find(".0 "))
        hours.replace(at, 3, " ");
    return hours;
}

std::string finishedTitle(const std::string& name, bool gone, std::optional<AgentState> state)
{
    // Being gone outranks the state, so an agent last seen waiting is reported as closed. No state
    // at all ends in "went idle".
    if (gone)
        return name + " closed";
    if (state == AgentState::waiting)
        return name + " is waiting for you";
    if (state == AgentState::finished)
        return name + " finished";
    return name + " went idle";
}

// "Busy for 45 min with the lid closed · battery 57%. Sleeps in 3 min if nothing else starts."
std::string finishedBody(const AppServices& services, const Config& config, double minutes)
{
    const bool closed = services.lidClosed();
    std::string body = "Busy for " + busyFor(minutes);
    if (closed)
        body += " with the lid closed";
    if (const auto battery = services.battery())
        body += " · battery " + Numbers::integer(battery->percent) + "%";
    // Sleep is announced only when all four conditions hold. The minutes never fall below 1:
    // quietMinutes of 5 gives 3, and 2 gives 1 instead of 0.
    if (config.mode == Mode::auto_ && config.sleepWhenDone && closed && services.holds().empty())
        body += ". Sleeps in " + Numbers::integer(std::max(config.quietMinutes - 2, 1))
                + " min if nothing else starts.";
    return body;
}

} // namespace

std::shared_ptr<Notifier> Notifier::create(AppServices& services, Loop& loop)
{
    // The callbacks are taken after construction because weak_from_this gives an empty pointer
    // until a shared_ptr owns the object.
    std::shared_ptr<Notifier> notifier(new Notifier(services, loop));
    notifier->takeCallbacks();
    return notifier;
}

Notifier::Notifier(AppServices& services, Loop& loop) : services_(services), loop_(loop) {}

void Notifier::takeCallbacks()
{
    // The services hold only a weak pointer, so their callbacks do not keep the notifier alive,
    // and an event after its end does nothing.
    const std::weak_ptr<Notifier> weak = weak_from_this();
    services_.setOnFinished([weak](const std::string& name, double minutes, bool gone,
                                   std::optional<AgentState> state) {
        if (const auto notifier = weak.lock())
            notifier->finished(name, minutes, gone, state);
    });
    services_.setOnNeedsYou([weak](const std::string& name) {
        if (const auto notifier = weak.lock())
            notifier->needsYou(name);
    });
    services_.setOnNote([weak](const std::string& title, const std::string& body) {
        if (weak.lock())
            note(title, body);
    });
    // Delivers the notes that were waiting before a callback was there to take them. It runs after
    // setOnNote, so later ones have somewhere to go.
    for (const auto& [title, body] : services_.takePendingNotes())
        note(title, body);
}

void Notifier::finished(const std::string& name, double minutes, bool gone, std::optional<AgentState> state)
{
    // A copy, so the sound, the texts and the sending of one event all follow the same settings.
    const Config config = services_.config();
    if (config.doneChime)
        play(config.chimeSound);
    const std::string title = finishedTitle(name, gone, state);
    const std::string body = finishedBody(services_, config, minutes);
    // Push and notification are independent: an empty topic turns off only the push, notifyDone
    // only the notification.
    if (!config.ntfyTopic.empty())
        pushAlert(config.ntfyTopic, title, body);
    if (config.notifyDone)
        note(title, body);
}

void Notifier::needsYou(const std::string& name)
{
    const Config config = services_.config();
    const std::string title = name + " is waiting for you";
    const std::string body = "It asked for your approval. It stays awake for up to 30 min.";
    if (!config.ntfyTopic.empty())
        pushAlert(config.ntfyTopic, title, body);
    if (config.notifyDone)
        note(title, body);
}

void Notifier::note(const std::string& title, const std::string& body)
{
    UserNotifications& center = *Host::current().userNotifications;
    // Permission is requested for each note; when it is refused, the note is dropped and not kept
    // for later.
    if (center.requestAuthorization())
        center.add({title, body});
}

void Notifier::play(std::string_view name)
{
    SystemSounds& sounds = *Host::current().systemSounds;
    if (!sounds.play(name))
        sounds.play("Glass");
}

UrlTask Notifier::push(Loop& loop, const std::string& topic, const std::string& title, const std::string& body,
                       std::function<void(bool accepted)> completion)
{
    auto request = NtfyPush::request(topic, title, body);
    // When no request can be built, the completion runs before push returns, so a caller must be
    // ready for it by then. Otherwise it runs when the outcome arrives.
    if (!request) {
        if (completion)
            completion(false);
        return {};
    }
    return Host::current().urlSession->send(std::move(*request), loop,
                                            [completion = std::move(completion)](const UrlOutcome& outcome) {
                                                // Only status 200 counts as accepted; any other
                                                // outcome reports false.
                                                if (completion)
                                                    completion(outcome.status == 200);
                                            });
}

void Notifier::pushAlert(const std::string& topic, const std::string& title, const std::string& body)
{
    // Ended tasks are removed here and not when they end, so the last ones stay in the list until
    // the next alert. Alerts pass no completion, so a failed push goes unreported.
    std::erase_if(pushes_, [](const UrlTask& task) { return !task.running(); });
    pushes_.push_back(push(loop_, topic, title, body, nullptr));
}

} // namespace quorvello
