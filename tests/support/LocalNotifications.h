#pragma once

#include "host/DistributedNotifications.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::testing {

// Distributed notifications inside the test process: each post reaches every observer of its name on the
// observer's loop, in a turn of its own, and is kept for the test to read.
class LocalNotifications final : public DistributedNotifications {
public:
    bool post(std::string_view name, const Json& userInfo) override;
    std::unique_ptr<Registration> observe(std::string_view name, Loop& loop, Observer observer) override;

    // Every post so far: its name and user info.
    const std::vector<std::pair<std::string, Json>>& posts() const { return posts_; }

private:
    struct Entry {
        std::string name;
        Loop& loop;
        Observer observer;
    };
    class Subscription;

    std::vector<std::weak_ptr<Entry>> entries_;
    std::vector<std::pair<std::string, Json>> posts_;
};

} // namespace quorvello::testing
