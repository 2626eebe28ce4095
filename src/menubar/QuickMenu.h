#pragma once

#include "menubar/AppServices.h"
#include "platform/Battery.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The short menu of the main controls, shown for a right click or a click with the control key on the status item
// and for the Dock's icon: the status and the battery outlook, the battery floor's override, the retry for apps not
// put back, sleep now, the mode (Always with its timer submenu), the lid-closed preset, the end of each hold, and
// the popover, the settings page and quitting. Built afresh from the services each time it is needed; nothing in it
// changes while it shows.
namespace quorvello::QuickMenu {

// An item of the menu that runs its handler when chosen.
class ActionItem final : public QAction {
public:
    ActionItem(const QString& title, std::function<void()> handler, bool checked, QObject* parent);

    void run() const;

private:
    std::function<void()> handler_;
};

// A new menu with the items for the services' state now. `openPanel` and `openSettings` are the handlers of
// "Open Quorvello…" and "Settings…".
std::unique_ptr<QMenu> build(AppServices& services, std::function<void()> openPanel,
                             std::function<void()> openSettings);

// The battery's line: its percent, then the hours it lasts with the lid closed (`hours`, when known, the figure the
// card shows: `NowFigures::closedHoursLeft`), as hours left, or, on the charger while it charges or draws at most
// 0.3 W, as what they would be when unplugged.
std::string batteryLine(const BatteryReading& reading, std::optional<double> hours);

} // namespace quorvello::QuickMenu
