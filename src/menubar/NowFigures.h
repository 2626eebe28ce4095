#pragma once

#include "menubar/AppServices.h"

#include <optional>
#include <string>
#include <vector>

// What the Now tab's card shows: what closing the lid does, the figures under it and the line on what the lid-closed
// rules save. Worked out afresh from the services at every read.
namespace quorvello::NowFigures {

// One big figure: its value, shown with `digits` decimals, its unit and the caption under it.
struct Figure {
    double value = 0;
    int digits = 0;
    std::string unit;
    std::string caption;
    bool operator==(const Figure&) const = default;
};

struct Card {
    LidOutcome outcome;
    // Empty: no figures (no lid, or no battery reading).
    std::vector<Figure> figures;
    std::optional<std::string> savingsLine;
    bool operator==(const Card&) const = default;
};

Card card(const AppServices& services);

// The battery's charge, the whole-Mac draw when measured, and the hours the battery lasts at the expected lid-closed
// draw when known; the captions say whether the Mac runs on its battery now.
std::vector<Figure> figures(const AppServices& services, const BatteryReading& battery);

// The hours the battery lasts at the expected lid-closed draw as the card and the quick menu both show them: one
// figure, rounded once to the card's decimals (tenths below 10 h, whole hours from then). Nothing when it is not
// known, or when no time is left above the battery floor: an hour or a minute of it would be said by one view and
// not by the other.
std::optional<double> closedHoursLeft(const AppServices& services);

// The lid-closed draw against the lid-open one when closing saves more than half a watt, else the week's savings
// when they reach 10 Wh, else nothing.
std::optional<std::string> savingsLine(double closed, std::optional<double> open,
                                       const std::optional<WeekSummary>& week);

} // namespace quorvello::NowFigures
