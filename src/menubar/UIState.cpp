/*
 * Sets the pinned flag before telling the hook, and has the loop undo both half a second later.
 */
#include "menubar/UIState.h"

namespace quorvello {

using namespace std::chrono_literals;

void UIState::pin(bool on)
{
    pinned = on;
    if (pinHook)
        pinHook(on);
}

void UIState::unpinLater()
{
    loop_.after(500ms, [weak = weak_from_this()] {
        if (auto state = weak.lock())
            state->pin(false);
    });
}

} // namespace quorvello
