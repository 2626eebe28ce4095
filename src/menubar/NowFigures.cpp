/*
 * Turns the readings of the services into the numbers and sentences of a card. The outcome is set
 * in any case, while figures and savings need both a lid and a battery reading.
 */
#include "menubar/NowFigures.h"

#include "core/Numbers.h"
#include "engine/PanelFormat.h"

#include <cmath>

namespace quorvello::NowFigures {

namespace {

// Figures below 10 get a decimal, from 10 on none.
int digitsFor(double value)
{
    return value < 10 ? 1 : 0;
}

} // namespace

Card card(const AppServices& services)
{
    Card content;
    content.outcome = services.lidOutcome();
    if (!services.hasLid())
        return content;
    if (const auto battery = services.battery()) {
        content.figures = figures(services, *battery);
        content.savingsLine = savingsLine(services.closedEstimate(), services.openWatts(), services.weekSummary());
    }
    return content;
}

std::vector<Figure> figures(const AppServices& services, const BatteryReading& battery)
{
    const bool onPower = battery.onPower();
    std::vector<Figure> shown;
    // Charging is asked first, so a battery on power that is not charging reads "plugged in".
    shown.push_back({static_cast<double>(battery.percent), 0, "%",
                     battery.charging ? "charging" : onPower ? "plugged in" : "battery"});
    if (const auto watts = services.systemWatts())
        shown.push_back({*watts, digitsFor(*watts), "W", "using now"});
    if (const auto hours = closedHoursLeft(services))
        shown.push_back({*hours, digitsFor(*hours), "h", onPower ? "if unplugged" : "left, lid shut"});
    return shown;
}

std::optional<double> closedHoursLeft(const AppServices& services)
{
    const auto hours = services.closedHoursLeft();
    if (!hours)
        return std::nullopt;
    // The unrounded hours choose the decimals: 9.96 is rounded to tenths and gives 10, which
    // figures then shows without a decimal, as it calls digitsFor on the rounded value. Hours that
    // round to 0, such as 0.04, become nothing.
    const double shown = Numbers::rounded(*hours, std::pow(10, digitsFor(*hours)));
    return shown > 0 ? std::optional(shown) : std::nullopt;
}

std::optional<std::string> savingsLine(double closed, std::optional<double> open,
                                       const std::optional<WeekSummary>& week)
{
    // With 3 W closed, 3.6 W open shows this line and 3.5 W does not. Without an open draw the
    // week's savings are tried instead.
    if (open && closed + 0.5 < *open)
        return "Lid shut: ≈" + PanelFormat::watts(closed) + " instead of " + PanelFormat::watts(*open);
    if (week && week->wh >= 10)
        return "This week: " + PanelFormat::hm(week->closedHours) + " lid shut, ≈" + Numbers::fixed(week->wh, 0)
            + " Wh saved";
    return std::nullopt;
}

} // namespace quorvello::NowFigures
