#pragma once

#include "settings/SettingsPages.h"

namespace quorvello {

// The Sleep tab: what besides agents keeps the Mac awake, when it may sleep once the work stops, how it wakes (at
// a set time, or briefly at each check for a wake from the phone), and the safety settings, which only this page
// can loosen. It keeps nothing of its own: every control shows the stored settings and stores a change.
class SleepPage final : public FormPage {
    Q_OBJECT

public:
    SleepPage(AppServices& services, SettingsState& state, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    void buildSleepWhenDone();
    void buildWake();
    void buildSafety();
    void refreshWake(const Config& config);

    PickerRow* quiet_;
    ToggleRow* wakeAt_;
    TimeRow* wakeTime_;
    PickerRow* wakeFor_;
    PickerRow* checkIn_;
    FormRow* setUp_;
    TextLabel* floorValue_;
    StepSlider* floor_;
    TextRow* floorWarning_;
};

} // namespace quorvello
