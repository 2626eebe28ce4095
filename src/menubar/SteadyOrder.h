#pragma once

#include "platform/AppUsage.h"

#include <string>
#include <vector>

// The order of the Apps tab's other apps: highest draw first, and steady. Draws move at every sample; a row passes
// one above it only when it draws clearly more, so that rows of apps that draw about alike keep their places, while
// an app whose draw doubles moves up at the sample that shows it.
namespace quorvello::SteadyOrder {

// Whether a draw is clearly more than another: by a quarter of it, and by 0.05 W at least (half the shown tenth).
bool passes(double watts, double other);

// The apps in the order to show, `before` holding the ids in the order shown last (none at first). Each keeps its
// place below the rows above it unless it clearly passes one of them, and then goes above the highest of those; apps
// not shown before come last, highest shown figure first, those whose figures read the same by name, then by bundle
// path.
std::vector<AppUsage> arranged(std::vector<AppUsage> apps, const std::vector<std::string>& before);

} // namespace quorvello::SteadyOrder
