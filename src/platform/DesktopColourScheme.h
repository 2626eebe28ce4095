#pragma once

#include "core/Loop.h"
#include "host/DesktopAppearance.h"

#include <functional>
#include <memory>

namespace quorvello {

// The colour scheme the desktop prefers, followed as it changes (DesktopAppearance): asked for at once, and again
// each time the desktop's settings service starts, since a service that starts after the program states its
// preference only when asked. A value that names no scheme leaves the preference last heard as it is. Nothing waits
// for the service: the preference is unstated until its answer comes, however late.
class DesktopColourScheme {
public:
    // Follows on `loop`, where `onChange` runs whenever the preference known changes. Nothing when the service cannot
    // be reached.
    static std::unique_ptr<DesktopColourScheme> follow(Loop& loop, std::function<void()> onChange);
    DesktopColourScheme(const DesktopColourScheme&) = delete;
    DesktopColourScheme& operator=(const DesktopColourScheme&) = delete;

    // The preference last heard of: unstated until the service answers, and when the desktop states none.
    ColourScheme preferred() const { return scheme_; }

private:
    explicit DesktopColourScheme(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    void take(std::optional<ColourScheme> heard);

    std::function<void()> onChange_;
    ColourScheme scheme_ = ColourScheme::unstated;
    std::unique_ptr<DesktopAppearance::Listening> listening_;
};

} // namespace quorvello
