#pragma once

#include "core/ChangeNotice.h"
#include "core/Loop.h"
#include "core/Observed.h"
#include "platform/ConfigEnums.h"

#include <functional>
#include <string>

namespace quorvello {

// What the notch island shows. Storing a value equal to the one held is silent, so the island's view hears only of
// real changes, once per loop turn. The two callbacks are the island's, called by its view. Used on the loop's thread.
class IslandModel {
public:
    struct Size {
        double width = 0;
        double height = 0;

        bool operator==(const Size&) const = default;
    };

    explicit IslandModel(Loop& loop) : changes_(loop) {}
    IslandModel(const IslandModel&) = delete;
    IslandModel& operator=(const IslandModel&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changes_.subscribe(std::move(onChange));
    }

private:
    ChangeNotice changes_;

public:
    // The island is expanded.
    Observed<bool> open{changes_, false};
    // The first line and the second.
    Observed<std::string> title{changes_};
    Observed<std::string> subtitle{changes_};
    // The mark's lid glows: the Mac is held awake.
    Observed<bool> glow{changes_, false};
    // The row of mode buttons shows.
    Observed<bool> showControls{changes_, false};
    // The mode drawn as selected.
    Observed<Mode> mode{changes_, Mode::auto_};
    // Some screen has a notch.
    Observed<bool> hasNotch{changes_, true};
    Observed<Size> notchSize{changes_, Size{200, 32}};
    // The pointer is inside the open island.
    Observed<bool> pointerInside{changes_, false};
    // The pointer entered (true) or left the open island.
    std::function<void(bool)> onHover = [](bool) {};
    // A mode button was clicked.
    std::function<void(Mode)> setMode = [](Mode) {};
};

} // namespace quorvello
