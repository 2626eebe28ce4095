#pragma once

#include "menubar/Controls.h"
#include "menubar/LiveView.h"
#include "menubar/UIState.h"

namespace quorvello {

// The first step of the first run: what the app does, in three lines, and Continue, which runs the one-time setup
// with the popover pinned open around the password prompt. A failed setup's reason shows above the button.
class WelcomeStep final : public LiveView {
public:
    WelcomeStep(AppServices& services, UIState& ui, QWidget* parent = nullptr);

    static constexpr int iconSide = 44;

protected:
    void refresh() override;

private:
    void runSetup();
    void showWorking(bool working);

    UIState& ui_;
    TextLabel* error_;
    Button* continue_;
};

} // namespace quorvello
