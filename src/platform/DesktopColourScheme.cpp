/*
 * Keeps the last scheme heard from the desktop and reports only real changes; answers to a
 * question and later announcements both pass through take().
 */
#include "platform/DesktopColourScheme.h"

#include "host/Host.h"

namespace quorvello {

std::unique_ptr<DesktopColourScheme> DesktopColourScheme::follow(Loop& loop, std::function<void()> onChange)
{
    std::unique_ptr<DesktopColourScheme> follower(new DesktopColourScheme(std::move(onChange)));
    // The callbacks can hold this pointer because the object stays at its heap address when the
    // unique_ptr is returned.
    DesktopColourScheme* raw = follower.get();
    follower->listening_ = Host::current().desktopAppearance->listen(
        loop, [raw] { raw->listening_->ask(); }, [raw](std::optional<ColourScheme> heard) { raw->take(heard); });
    if (!follower->listening_)
        return nullptr;
    follower->listening_->ask();
    return follower;
}

void DesktopColourScheme::take(std::optional<ColourScheme> heard)
{
    if (!heard || *heard == scheme_)
        return;
    scheme_ = *heard;
    onChange_();
}

} // namespace quorvello
