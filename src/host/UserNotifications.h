#pragma once

#include <string>

namespace quorvello {

// What a local notification shows: a title and a body, both plain text. It is shown at once and plays no sound.
struct NotificationContent {
    std::string title;
    std::string body;
    bool operator==(const NotificationContent&) const = default;
};

// The desktop's notification center, which shows notifications to the person.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;

    // Asks whether alerts may be shown (the system asks the person the first time only); whether they may.
    virtual bool requestAuthorization() = 0;
    // Shows the notification and returns at once; notifications show in the order they were added. A notification
    // that cannot be shown is the service's to report.
    virtual void add(const NotificationContent& content) = 0;
};

} // namespace quorvello
