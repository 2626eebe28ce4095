#pragma once

#include "platform/AppUsage.h"

#include <QIcon>

// The icon of an entry of the per-app energy list.
namespace quorvello::AppUsageIcon {

// For an app bundle, the icon the desktop shows for its folder; otherwise, and when the desktop has none, the
// generic icon of an executable. Never a null icon.
QIcon icon(const AppUsage& app);

} // namespace quorvello::AppUsageIcon
