#pragma once

#include "core/Loop.h"
#include "host/SessionBus.h"

#include <functional>
#include <memory>

struct sd_bus_message;
struct sd_bus_slot;

namespace quorvello {

// What the desktop says of the look it prefers, through the desktop portal's settings on the session bus (the
// "color-scheme" of "org.freedesktop.appearance"), which toolkits and programs of every desktop read alike. It asks
// the portal once and then follows the portal's notices of a change, on the loop, never waiting for an answer: a
// slow portal holds nothing up, and its late answer still counts. A portal that does not run is not started.
class DesktopColourScheme {
public:
    enum class Scheme { unstated, dark, light };

    // Asks and follows on `loop`, where `onChange` runs whenever the preference known changes. Nothing when no session
    // bus can be reached.
    static std::unique_ptr<DesktopColourScheme> follow(Loop& loop, std::function<void()> onChange);
    ~DesktopColourScheme();
    DesktopColourScheme(const DesktopColourScheme&) = delete;
    DesktopColourScheme& operator=(const DesktopColourScheme&) = delete;

    // The preference last heard of: unstated until the portal answers, and when the desktop states none or runs no
    // portal.
    Scheme preferred() const { return scheme_; }

private:
    struct SlotUnref {
        void operator()(sd_bus_slot* slot) const;
    };
    using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

    DesktopColourScheme(SessionBus::Connection bus, std::function<void()> onChange);
    // Listens for the portal's notices, then asks it; false when the connection cannot send.
    bool ask();
    // Takes the setting's value, where the message has come to it.
    void take(sd_bus_message* value);
    // Takes what has arrived on the connection.
    void process();

    SessionBus::Connection bus_;
    std::function<void()> onChange_;
    Scheme scheme_ = Scheme::unstated;
    Slot notices_;
    Slot question_;
    ScopedTask watch_;
};

} // namespace quorvello
