#pragma once

#include "menubar/AppServices.h"
#include "menubar/ListRow.h"

#include <optional>

namespace quorvello {

// The row of one app's power: its icon and name, what it draws now and would draw with the lid closed, and on the
// right "Kept running" for a protected app, else a menu of its lid-closed rule (nothing without a bundle identifier).
// Updated in place, so its open menu stays open.
class EnergyRow final : public ListRow {
    Q_OBJECT

public:
    EnergyRow(AppServices& services, const AppUsage& app, QWidget* parent = nullptr);

    void update(const AppUsage& app);

    // The rule's word on the menu, and its item in the menu.
    static QString word(AppRule rule);
    static QString item(AppRule rule);

    static constexpr int labelPixels = 11;

private:
    // What the trailing place shows.
    enum class Control { none, keptRunning, rule };

    AppRule currentRule() const;
    void showControl(Control control);

    AppServices& services_;
    AppUsage app_;
    std::optional<Control> control_;
    Button* ruleButton_ = nullptr;
};

} // namespace quorvello
