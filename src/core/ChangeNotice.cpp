/*
 * Gathers a burst of changes into one posted task that runs the callbacks in order of
 * subscription. The notice, the task and the subscriptions meet in one shared block, which the
 * notice owns and the others hold weakly, so either may outlive it.
 */
#include "core/ChangeNotice.h"

#include <vector>

namespace quorvello {

ChangeNotice::ChangeNotice(Loop& loop) : loop_(loop), subscribers_(std::make_shared<Subscribers>()) {}

void ChangeNotice::changed()
{
    if (subscribers_->pending)
        return;
    subscribers_->pending = true;
    loop_.post([weak = std::weak_ptr(subscribers_)] {
        if (auto subscribers = weak.lock())
            notify(*subscribers);
    });
}

Subscription ChangeNotice::subscribe(std::function<void()> onChange)
{
    const std::uint64_t id = subscribers_->next++;
    subscribers_->callbacks.emplace(id, std::move(onChange));
    return Subscription(subscribers_, id);
}

void ChangeNotice::notify(Subscribers& subscribers)
{
    // Cleared before the callbacks run, so that a change made by one of them posts a new task.
    subscribers.pending = false;
    // A subscription made by a callback is not in this list and first hears the next notification.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, callback] : subscribers.callbacks)
        ids.push_back(id);
    // A callback may end any subscription, its own included, or change the state again (heard at the next turn).
    for (std::uint64_t id : ids) {
        auto found = subscribers.callbacks.find(id);
        if (found == subscribers.callbacks.end())
            continue;
        // A copy, since a callback ending its own subscription erases the map's entry and would
        // destroy the function while it runs.
        auto callback = found->second;
        callback();
    }
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        end();
        subscribers_ = std::move(other.subscribers_);
        id_ = other.id_;
        next_ = std::move(other.next_);
    }
    return *this;
}

void Subscription::end()
{
    if (auto subscribers = subscribers_.lock())
        subscribers->callbacks.erase(id_);
    subscribers_.reset();
    next_.reset();
}

void Subscription::alsoEnds(Subscription other)
{
    // Goes to the chain's end: A holding B, given C, becomes A, B, C.
    if (next_)
        next_->alsoEnds(std::move(other));
    else
        next_ = std::make_unique<Subscription>(std::move(other));
}

} // namespace quorvello
