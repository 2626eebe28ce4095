#pragma once

#include "menubar/LiveView.h"
#include "menubar/PopoverPages.h"

#include <QPointer>

#include <memory>

namespace quorvello {

// What the panel shows until the one-time setup is ready and onboarding is done: the welcome step while the setup
// is not ready, the connect step once it is. A successful setup moves on by itself; a setup lost later brings the
// welcome back. Each step is made afresh when it shows.
class FirstRunView final : public LiveView {
public:
    FirstRunView(AppServices& services, UIState& ui, Loop& loop, FirstRunCallbacks callbacks,
                 QWidget* parent = nullptr);

    // The maker the app hands the panel (PopoverPages::firstRun).
    static std::unique_ptr<QWidget> make(AppServices& services, UIState& ui, Loop& loop, FirstRunCallbacks callbacks);

protected:
    void refresh() override;

private:
    UIState& ui_;
    Loop& loop_;
    FirstRunCallbacks callbacks_;
    std::optional<bool> connecting_;
    QPointer<QWidget> step_;
};

} // namespace quorvello
