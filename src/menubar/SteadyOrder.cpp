#include "menubar/SteadyOrder.h"

#include "engine/PanelFormat.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

namespace quorvello::SteadyOrder {

namespace {

constexpr double clearShare = 1.25;
constexpr double clearWatts = 0.05;

} // namespace

bool passes(double watts, double other)
{
    return watts >= other * clearShare && watts - other >= clearWatts;
}

// Placing the rows one by one keeps the whole list such that no row clearly passes one above it: a row placed above
// the highest one it passes draws more than every row it goes past, since none of those clearly passes that one.
std::vector<AppUsage> arranged(std::vector<AppUsage> apps, const std::vector<std::string>& before)
{
    std::ranges::sort(apps, [](const AppUsage& one, const AppUsage& other) {
        const double shown = PanelFormat::shownWatts(one.watts);
        const double otherShown = PanelFormat::shownWatts(other.watts);
        if (shown != otherShown)
            return shown > otherShown;
        return std::tie(one.name, one.id) < std::tie(other.name, other.id);
    });
    std::map<std::string, std::size_t> place;
    for (const std::string& id : before)
        place.emplace(id, place.size());
    std::ranges::stable_sort(apps, {}, [&](const AppUsage& app) {
        const auto found = place.find(app.id);
        return found == place.end() ? before.size() : found->second;
    });

    std::vector<AppUsage> shown;
    for (AppUsage& app : apps) {
        const auto passed =
            std::ranges::find_if(shown, [&](const AppUsage& above) { return passes(app.watts, above.watts); });
        shown.insert(passed, std::move(app));
    }
    return shown;
}

} // namespace quorvello::SteadyOrder
