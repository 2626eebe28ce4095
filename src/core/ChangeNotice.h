#pragma once

#include "core/Loop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quorvello {

class Subscription;

// Tells an object's subscribers that its state changed: once, at the loop's next turn, however many changes came
// before it, and never after the notice or the subscription is gone. Subscribers then read again what they show.
// Used on the loop's thread.
class ChangeNotice {
public:
    explicit ChangeNotice(Loop& loop);
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

    // Something changed.
    void changed();
    // `onChange` runs after changes until the subscription ends.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange);

private:
    friend class Subscription;
    struct Subscribers {
        std::map<std::uint64_t, std::function<void()>> callbacks;
        std::uint64_t next = 0;
        bool pending = false;
    };
    static void notify(Subscribers& subscribers);

    Loop& loop_;
    std::shared_ptr<Subscribers> subscribers_;
};

// One subscriber's place: the callback is dropped when this is destroyed.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { end(); }

    void end();
    // Another subscription, which ends with this one.
    void alsoEnds(Subscription other);

private:
    friend class ChangeNotice;
    Subscription(std::weak_ptr<ChangeNotice::Subscribers> subscribers, std::uint64_t id)
        : subscribers_(std::move(subscribers)), id_(id)
    {
    }

    std::weak_ptr<ChangeNotice::Subscribers> subscribers_;
    std::uint64_t id_ = 0;
    std::unique_ptr<Subscription> next_;
};

} // namespace quorvello
