#pragma once

#include "core/ChangeNotice.h"
#include "core/Loop.h"
#include "core/Observed.h"

#include <functional>
#include <string>

namespace quorvello {

// What the notch island shows. Storing a value equal to the one held is silent, so the island's view hears only of
// real changes, once per loop turn. Used on the loop's thread.
class IslandModel {
public:
    explicit IslandModel(Loop& loop) : changes_(loop) {}
    IslandModel(const IslandModel&) = delete;
    IslandModel& operator=(const IslandModel&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changes_.subscribe(std::move(onChange));
    }

    // The first line and the second.
    Observed<std::string> title{changes_};
    Observed<std::string> subtitle{changes_};
    // The mark's lid glows: the Mac is held awake.
    Observed<bool> glow{changes_, false};
    // The row of mode buttons shows.
    Observed<bool> showControls{changes_, false};

private:
    ChangeNotice changes_;
};

} // namespace quorvello
