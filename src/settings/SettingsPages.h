#pragma once

#include "menubar/AppServices.h"
#include "menubar/UIState.h"
#include "settings/Form.h"

namespace quorvello {

// What a settings tab's form is made with.
struct SettingsContext {
    AppServices& services;
    UIState& ui;
    Loop& loop;
    SettingsState& state;
};

// The forms of the settings tabs, one file each, made afresh whenever their tab is chosen.
FormPage* phonePage(const SettingsContext& context);
FormPage* lidPage(const SettingsContext& context);
FormPage* sleepPage(const SettingsContext& context);
FormPage* agentsPage(const SettingsContext& context);
FormPage* generalPage(const SettingsContext& context);

} // namespace quorvello
