/*
 * Keeps every post and hands it to the matching observers through their loops, while the
 * registration given back holds what keeps an observer alive.
 */
#include "support/LocalNotifications.h"

namespace quorvello::testing {

class LocalNotifications::Subscription final : public Registration {
public:
    explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

private:
    // The lasting strong reference: `entries_` holds weak ones, so dropping the registration also
    // silences deliveries queued but not yet run.
    std::shared_ptr<Entry> entry_;
};

bool LocalNotifications::post(std::string_view name, const Json& userInfo)
{
    posts_.emplace_back(name, userInfo);
    // Entries whose registration is gone are dropped here, at the next post.
    std::erase_if(entries_, [](const std::weak_ptr<Entry>& entry) { return entry.expired(); });
    for (const auto& weak : entries_)
        if (auto entry = weak.lock(); entry && entry->name == name)
            entry->loop.post([weak, userInfo] {
                if (auto alive = weak.lock())
                    alive->observer(userInfo);
            });
    return true;
}

std::unique_ptr<Registration>
LocalNotifications::observe(std::string_view name, Loop& loop, Observer observer)
{
    auto entry = std::make_shared<Entry>(Entry{std::string(name), loop, std::move(observer)});
    entries_.push_back(entry);
    return std::make_unique<Subscription>(std::move(entry));
}

} // namespace quorvello::testing
