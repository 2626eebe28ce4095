/*
 * Builds the timer menu as a flat list in which an empty entry is a divider, and turns a chosen
 * entry into a duration. Each choice carries only the value its kind needs, and the others stay at
 * zero or default.
 */
#include "menubar/TimerMenu.h"

#include "core/TimeOfDay.h"
#include "engine/PanelFormat.h"
#include "engine/PanelFormatTime.h"

namespace quorvello::TimerMenu {

namespace {

constexpr int periods[] = {30, 60, 120, 240, 480};
constexpr int hours[] = {7, 8, 9};

} // namespace

std::optional<int> Choice::minutesWhenChosen(Time now) const
{
    switch (kind) {
    case Kind::forMinutes:
        return minutes;
    case Kind::until:
        // Counted from the moment of choosing, not of building: a menu built at 7:00 and used at
        // 7:20 gives about 40 minutes until 8:00.
        return PanelFormatTime::minutesUntil(target, now);
    case Kind::untilTurnedOff:
        break;
    }
    // Nothing means no end, which a caller must keep apart from zero minutes.
    return std::nullopt;
}

std::vector<std::optional<Choice>> build(Time now)
{
    std::vector<std::optional<Choice>> menu;
    for (const int minutes : periods)
        menu.push_back(Choice{.kind = Choice::Kind::forMinutes,
                              .label = "For " + PanelFormat::awakeDuration(minutes),
                              .minutes = minutes,
                              .target = {}});
    menu.push_back(std::nullopt);
    // The entries keep this order whatever the time: at 8:30 the next 9 o'clock comes soonest, yet
    // stays last.
    for (const int hour : hours) {
        const Time target = PanelFormatTime::next(hour, now);
        menu.push_back(Choice{.kind = Choice::Kind::until,
                              .label = "Until " + TimeOfDay::shortTime(target),
                              .minutes = 0,
                              .target = target});
    }
    menu.push_back(std::nullopt);
    menu.push_back(
        Choice{.kind = Choice::Kind::untilTurnedOff, .label = "Until I Turn It Off", .minutes = 0, .target = {}});
    return menu;
}

} // namespace quorvello::TimerMenu
