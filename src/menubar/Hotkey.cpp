#include "menubar/Hotkey.h"

namespace quorvello {

Hotkey::Hotkey(Loop& loop, std::unique_ptr<KeyGrab> grab) : loop_(loop), grab_(std::move(grab)) {}

void Hotkey::registerKey()
{
    if (registered_)
        return;
    if (!grab_)
        grab_ = KeyGrab::forDisplay();
    if (!handling_) {
        handling_ = true;
        // The press is only handed over: the action never runs inside the display's event dispatch.
        grab_->handlePresses([this, weak = std::weak_ptr<Hotkey*>(self_)] {
            loop_.post([weak] {
                if (const auto self = weak.lock(); self && (*self)->action)
                    (*self)->action();
            });
        });
    }
    registered_ = grab_->grab();
}

void Hotkey::unregister()
{
    if (!registered_)
        return;
    grab_->ungrab();
    registered_ = false;
}

} // namespace quorvello
