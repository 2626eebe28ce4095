#pragma once

#include "settings/SettingsPages.h"

namespace quorvello {

// The Lid tab: what the built-in screen does with the lid closed (and whether the Mac then locks), the iPhone
// hotspot reminder, the savings applied to other apps and the system, and the power figures with what the power
// test measured. It keeps nothing of its own: every control shows the stored settings and stores a change.
class LidPage final : public FormPage {
    Q_OBJECT

public:
    LidPage(AppServices& services, SettingsState& state, QWidget* parent = nullptr);

    // The screen picker's choices.
    enum Screen { darkNoLock = 0, offNoLock = 1, offLocks = 2 };

protected:
    void refresh() override;

private:
    void buildScreen();
    void buildInternet();
    void buildSaving();
    void buildFigures();

    PickerRow* screen_;
    TextRow* lockWarning_;
    ValueRow* locks_;
    ToggleRow* hotspot_;
    PickerRow* preset_;
    TextRow* presetDescription_;
    // The switches whose labels carry the saving the power test measured, with its key.
    std::vector<std::pair<ToggleRow*, const char*>> measuredSavings_;
    ToggleRow* shutDown_;
    ValueRow* usingNow_;
    ValueRow* openToClosed_;
    ValueRow* savings_;
};

} // namespace quorvello
