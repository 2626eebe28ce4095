/*
 * Shows one step at a time and swaps it in refresh() when the answer of setupReady() changes.
 */
#include "settings/FirstRunView.h"

#include "settings/ConnectStep.h"
#include "settings/WelcomeStep.h"

#include <QVBoxLayout>

namespace quorvello {

FirstRunView::FirstRunView(AppServices& services, UIState& ui, Loop& loop, FirstRunCallbacks callbacks,
                           QWidget* parent)
    : LiveView(services, parent), ui_(ui), loop_(loop), callbacks_(std::move(callbacks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

std::unique_ptr<QWidget> FirstRunView::make(AppServices& services, UIState& ui, Loop& loop,
                                            FirstRunCallbacks callbacks)
{
    return std::make_unique<FirstRunView>(services, ui, loop, std::move(callbacks));
}

void FirstRunView::refresh()
{
    const bool connecting = services_.setupReady();
    // `connecting_` starts empty, which equals neither true nor false, so the first refresh always
    // makes a step. Later ones keep the step and what it holds.
    if (connecting_ == connecting)
        return;
    connecting_ = connecting;
    if (step_) {
        layout()->removeWidget(step_);
        step_->hide();
        // Deleted from the event loop, as the change may have come from the step's own handler.
        step_->deleteLater();
    }
    if (connecting)
        step_ = new ConnectStep(services_, loop_, callbacks_);
    else
        step_ = new WelcomeStep(services_, ui_);
    layout()->addWidget(step_);
    step_->show();
}

} // namespace quorvello
