#pragma once

#include "core/ChangeNotice.h"
#include "core/Loop.h"
#include "core/Observed.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvello {

// The settings pages, in the order of their tabs.
enum class SettingsTopic { phone, lid, sleep, ai, general };

// The small state that the popover, the panel, the settings page and the first-run flow share: which page shows,
// the measured height of the panel, and whether the popover is pinned open. One per app, owned by the status
// controller and handed to the views; owned by a shared_ptr, so that the delayed unpinning holds it weakly. Used
// on the loop's thread; subscribers hear of real changes once per loop turn.
class UIState final : public std::enable_shared_from_this<UIState> {
public:
    explicit UIState(Loop& loop) : loop_(loop), changes_(loop) {}
    UIState(const UIState&) = delete;
    UIState& operator=(const UIState&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changes_.subscribe(std::move(onChange));
    }

    // The popover shows the settings page instead of the panel.
    Observed<bool> panelSettings{changes_, false};
    // The selected settings tab; not kept between launches.
    Observed<SettingsTopic> settingsTab{changes_, SettingsTopic::phone};
    // The measured height of the panel's content, in points.
    Observed<double> panelHeight{changes_, 420};
    // The popover must not close when it loses the focus.
    Observed<bool> pinned{changes_, false};
    // The Apps tab's other apps, by id, in the order it showed them last: the tab is made anew each time it is
    // chosen, and keeps its order from one to the next.
    std::vector<std::string> otherAppsOrder;
    // Set by the status controller: switches the popover's closing on losing the focus off (true) and on (false).
    std::function<void(bool pinned)> pinHook;

    // Runs `body` at once with the popover pinned open, and unpins it 0.5 s after it returns (or throws); gives
    // its result. For steps that show a system password prompt, which takes the focus.
    template <typename Body>
    decltype(auto) whilePinned(Body&& body)
    {
        pin(true);
        const UnpinLater unpin{*this};
        return std::forward<Body>(body)();
    }

private:
    struct UnpinLater {
        UIState& state;
        ~UnpinLater() { state.unpinLater(); }
    };

    void pin(bool on);
    void unpinLater();

    Loop& loop_;
    ChangeNotice changes_;
};

} // namespace quorvello
