#pragma once

#include "menubar/AppServices.h"
#include "menubar/Notice.h"
#include "menubar/UIState.h"

#include <optional>
#include <string>
#include <string_view>

// The Now tab's top notice: the most pressing thing the person can fix from the panel, first match in this order:
// the setup to finish, sleep switched off by someone else, apps not put back, the battery floor and its override,
// the engine's warning, the hotspot advice after an outage with the lid shut, and the summary of the last lid-closed
// period until it is dismissed. Its action works through the services; the setup's keeps the popover pinned.
namespace quorvello::NowNotices {

// The user default that holds the lid-closed summary dismissed last, as its closing time in seconds since 1970.
constexpr std::string_view dismissedKey = "dismissedReceipt";

std::optional<Notice> top(AppServices& services, UIState& ui);

} // namespace quorvello::NowNotices
