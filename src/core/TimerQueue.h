#pragma once

#include "core/Loop.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace quorvello {

// Pending one-shot and repeating tasks ordered by due time (ties in the order they were scheduled), on whatever
// time line the owning loop keeps. Shared by the real and the virtual loop.
template <typename TimePoint>
class TimerQueue {
public:
    void add(TimePoint due, std::shared_ptr<bool> cancelled, Loop::Task task, std::optional<Duration> interval)
    {
        entries_.emplace(Key{due, next_++}, Entry{std::move(cancelled), std::move(task), interval});
    }

    std::optional<TimePoint> nextDue()
    {
        dropCancelled();
        if (entries_.empty())
            return std::nullopt;
        return entries_.begin()->first.due;
    }

    // Runs the first task due at or before `now`, rescheduling it when it repeats. False when none was due.
    bool runOneDue(TimePoint now)
    {
        dropCancelled();
        if (entries_.empty() || entries_.begin()->first.due > now)
            return false;
        auto node = entries_.extract(entries_.begin());
        Entry& entry = node.mapped();
        if (entry.interval)
            add(node.key().due + *entry.interval, entry.cancelled, entry.task, entry.interval);
        entry.task();
        return true;
    }

private:
    struct Key {
        TimePoint due;
        std::uint64_t order;
        bool operator<(const Key& other) const { return std::pair(due, order) < std::pair(other.due, other.order); }
    };
    struct Entry {
        std::shared_ptr<bool> cancelled;
        Loop::Task task;
        std::optional<Duration> interval;
    };

    void dropCancelled()
    {
        while (!entries_.empty() && *entries_.begin()->second.cancelled)
            entries_.erase(entries_.begin());
    }

    std::map<Key, Entry> entries_;
    std::uint64_t next_ = 0;
};

} // namespace quorvello
